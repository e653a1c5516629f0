"""One instance per user with the Windows programs under Wine and the test JVM
of tests/fixtures: a later start hands its arguments and working directory to
the owner, which calls the handler on a thread of its own, attached to the
JVM for the call; the handler's forms; a handler that cannot be called or
throws; an owner that was killed."""
import os
import time
import unittest
import uuid

from fakejvm import make_java_home, named, record_env, records
from harness import (CONSOLE_PROGRAM, PROGRAM, LauncherTestCase, Result, RunningStart, parse_boxes, read_text,
                     skip_unless, to_windows_path, wait_for, wine_env, wine_loader_command)

WITH_DIRECTORY = "([Ljava/lang/String;Ljava/lang/String;)V"
ARGS_ONLY = "([Ljava/lang/String;)V"
HANDLER = "com.example.Handoff.receive"
PREFIX = "The single-instance handler %s cannot be called: " % HANDLER


class Owner(RunningStart):
    """A start of the program under Wine that owns the instance; its main
    waits until the app's file "stop" exists."""

    def __init__(self, test, app, env, args=(), tag="owner"):
        full = wine_env(env)
        full["WINEDEBUG"] = "-all,+relay"  # the message boxes it shows
        super().__init__(test, app, wine_loader_command() + [app.exe] + list(args), full, tag=tag)

    def result(self):
        """What the user saw so far, as harness.run gives it."""
        stderr = self.stderr()
        return Result(self.proc.poll(), self.stdout(), stderr, parse_boxes(stderr))

    def __repr__(self):
        return "Owner(%r)" % self.result()


@skip_unless("win64")
class SingleInstanceWineTest(LauncherTestCase):
    def single_app(self, program, extra=""):
        app = self.app(program=program)
        make_java_home(app, splash=False, runtimes=())
        # A name of its own: a test never meets another test's owner.
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n"
                      "tovik.single.instance=TovikSingle-%s\ntovik.single.instance.handler=%s\n%s"
                      % (uuid.uuid4().hex, HANDLER, extra))
        return app

    def owner_env(self, app, handler="both", **extra):
        env = record_env(app, main="wait:" + to_windows_path(app.path("stop")))
        env["TOVIK_TESTJVM_HANDLER"] = handler
        env.update(extra)
        return env

    def main_calls(self, app):
        return [r for r in named(app, "call") if r[2] == "main"]

    def handler_calls(self, app):
        return [r for r in named(app, "call") if r[2] == "receive"]

    def start_owner(self, app, env, args=(), tag="owner", mains=1):
        """Starts the owner and waits until its main runs (the `mains`th main
        call in the record)."""
        owner = Owner(self, app, env, args, tag)
        self.assertTrue(wait_for(lambda: len(self.main_calls(app)) >= mains or not owner.alive(), 60), owner)
        self.assertEqual(len(self.main_calls(app)), mains, owner)
        self.assertTrue(owner.alive(), owner)
        return owner

    def later(self, app, args=(), cwd=None):
        """A later start, which hands off: exit code 0, no box, nothing printed."""
        result = app.run(args, cwd=cwd, env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual((result.stdout, result.error_lines), ("", []), result)
        return result

    def wait_for_handler_calls(self, app, count):
        """The handler's calls once `count` of them have ended (their threads detached)."""
        wait_for(lambda: len(self.handler_calls(app)) >= count and
                 len([r for r in named(app, "detach") if r[1] == "other"]) >= count, 30)
        return self.handler_calls(app)

    def other_thread_steps(self, app):
        """What threads other than main's did around the handler: attaching,
        the handler's call, detaching (with what was pending then)."""
        steps = []
        for r in records(app):
            if r[0] in ("attach", "attach-daemon", "detach") and r[1] == "other":
                steps.append(" ".join([r[0]] + r[2:3] if r[0] == "detach" else [r[0]]))
            elif r[0] == "call" and r[2] == "receive":
                steps.append("call " + r[4])
        return steps

    def test_a_later_start_hands_its_arguments_and_directory_to_the_owner(self):
        app = self.single_app(PROGRAM, "tovik.main.argument=from lap\n")
        owner = self.start_owner(app, self.owner_env(app), ["owner"])
        caller = app.path("caller \u00e9")
        os.makedirs(caller)
        args = ["one", "two words", "caf\u00e9 \u4e2d\u6587", "\U0001F600"]
        self.later(app, args, cwd=caller)
        calls = self.wait_for_handler_calls(app, 1)
        # The vector main would get, then the later start's own directory.
        expected = args + ["from lap"]
        self.assertEqual(calls, [["call", "com/example/Handoff", "receive", WITH_DIRECTORY, "other",
                                  str(len(expected))] + expected + [to_windows_path(caller)]], owner)
        lookups = [r[3] for r in named(app, "get-static-method") if r[2] == "receive"]
        self.assertEqual(lookups[:1], [WITH_DIRECTORY])

        # A later start without arguments, from the application's folder.
        self.later(app)
        calls = self.wait_for_handler_calls(app, 2)
        self.assertEqual(calls[1][3:], [WITH_DIRECTORY, "other", "1", "from lap", to_windows_path(app.root)])
        # Each call on a thread attached for it and detached after.
        self.assertEqual(self.other_thread_steps(app), ["attach", "call other", "detach"] * 2)
        # The later starts loaded no JVM.
        self.assertEqual(len(named(app, "create")), 1)
        self.assertEqual(len(named(app, "default-init-args")), 1)
        self.assertEqual(self.main_calls(app)[0][5:], ["2", "owner", "from lap"])
        self.assertTrue(owner.alive(), owner)
        self.assertEqual(owner.stop(), 0, owner)
        self.assertEqual(owner.result().boxes, [])

    def test_a_class_with_only_the_arguments_form(self):
        app = self.single_app(CONSOLE_PROGRAM)
        owner = self.start_owner(app, self.owner_env(app, handler="args"))
        self.later(app, ["a", "b c"])
        self.assertEqual(self.wait_for_handler_calls(app, 1),
                         [["call", "com/example/Handoff", "receive", ARGS_ONLY, "other", "2", "a", "b c"]], owner)
        # The form with the directory is looked for first.
        lookups = [r[3] for r in named(app, "get-static-method") if r[2] == "receive"]
        self.assertEqual(lookups[0], WITH_DIRECTORY)
        self.assertEqual(lookups[-1], ARGS_ONLY)
        self.assertEqual(self.other_thread_steps(app), ["attach", "call other", "detach"])
        self.assertEqual(owner.stop(), 0, owner)
        self.assertEqual(owner.result().error_lines, [], owner)

    def test_a_handler_that_cannot_be_called_is_reported_once_and_the_program_runs_on(self):
        # The console program says so on standard error; both programs in the
        # debug log when one is set, the windowed one without a box.
        cases = [("console program, no such method", CONSOLE_PROGRAM, "none"),
                 ("windowed program, a private method", PROGRAM, "private")]
        for what, program, handler in cases:
            with self.subTest(what):
                app = self.single_app(program)
                debug = app.path("debug.log")
                owner = self.start_owner(app, self.owner_env(app, handler, TOVIK_DEBUG_FILE=to_windows_path(debug)))

                def logged():
                    return [l for l in read_text(debug).splitlines() if l.startswith(PREFIX)]

                self.later(app, ["one"])
                self.assertTrue(wait_for(logged, 30), (owner, read_text(debug)))
                self.later(app, ["two"])
                time.sleep(1)  # a second report would show up here
                self.assertEqual(len(logged()), 1, read_text(debug))
                if program == CONSOLE_PROGRAM:
                    self.assertEqual(len([l for l in owner.result().error_lines if l.startswith(PREFIX)]), 1, owner)
                self.assertEqual(self.handler_calls(app), [])
                self.assertTrue(owner.alive(), owner)
                self.assertEqual(owner.stop(), 0, owner)
                result = owner.result()
                self.assertEqual(result.boxes, [], owner)
                self.assertNotIn("Exception in thread", result.stderr)

    def test_an_exception_out_of_the_handler_goes_to_the_threads_handler_and_the_owner_serves_on(self):
        app = self.single_app(CONSOLE_PROGRAM)
        owner = self.start_owner(app, self.owner_env(app, handler="throws"))
        self.later(app, ["first"])
        self.wait_for_handler_calls(app, 1)
        self.later(app, ["second"])
        calls = self.wait_for_handler_calls(app, 2)
        self.assertEqual([c[6] for c in calls], ["first", "second"])
        # Left pending when the thread detached, not described by the launcher.
        self.assertEqual(self.other_thread_steps(app),
                         ["attach", "call other", "detach pending test/HandlerException"] * 2)
        self.assertEqual(named(app, "describe"), [])
        printed = [l for l in owner.result().error_lines if l.startswith("Exception in thread")]
        self.assertEqual(len(printed), 2, owner)
        self.assertTrue(all(l.endswith(" test.HandlerException") and '"main"' not in l for l in printed), printed)
        self.assertTrue(owner.alive(), owner)
        self.assertEqual(owner.stop(), 0, owner)

    def test_after_the_owner_was_killed_the_next_start_owns_the_instance(self):
        app = self.single_app(CONSOLE_PROGRAM)
        first = self.start_owner(app, self.owner_env(app), ["first"], tag="first")
        first.kill()
        second = self.start_owner(app, self.owner_env(app), ["second"], tag="second", mains=2)
        self.assertEqual([c[5:] for c in self.main_calls(app)], [["1", "first"], ["1", "second"]])
        self.later(app, ["third"])
        self.assertEqual(self.wait_for_handler_calls(app, 1)[0][5:], ["1", "third", to_windows_path(app.root)])
        self.assertTrue(second.alive(), second)
        self.assertEqual(second.stop(), 0, second)


if __name__ == "__main__":
    unittest.main()
