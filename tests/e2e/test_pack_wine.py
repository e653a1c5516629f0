"""Programs packed by tovik-pack (TovikPack.exe of the win64 build) run under
Wine as the user runs them: a branded program launches through the test JVM
exactly as the original does; one that carries an embedded configuration
reads it instead of a .lap file beside it (which need not exist, and is not
read when it does); and a packed program signed with osslsigncode and a
throwaway openssl certificate verifies, runs, and packs again (with a
warning, its signature gone, the output valid and signable)."""
import os
import re
import shutil
import subprocess
import unittest

from fakejvm import make_java_home, named, record_env, records
from harness import CONSOLE_PROGRAM, PROGRAM, LauncherTestCase, skip_unless, to_windows_path
from packing import (PACK, Folder, bitmap_image, ico_file, pack, pe, png_image, read, resources, shown_path,
                     version_strings, write)

LAP = "tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n"


@skip_unless("win64")
class PackWineTest(LauncherTestCase):
    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.ico = write(self.folder("app.ico"), ico_file([(16, 16, 32, bitmap_image(16, 32, 7)),
                                                            (256, 256, 32, png_image(256, 256, b"p" * 4000))]))

    def packed_app(self, options, program=PROGRAM, exe_name="Report.exe"):
        """An application folder with a Java home and the program packed in place."""
        app = self.app(exe_name=exe_name, program=program)
        make_java_home(app)
        run = pack(options + [app.exe, app.exe])
        self.assertEqual((run.code, run.stderr), (0, ""), run)
        return app

    def comparable_records(self, app):
        """The records with what differs between two application folders (their
        paths, the process id) taken out."""
        root = to_windows_path(app.root)
        text = [[field.replace(root, "<app>") for field in r] for r in records(app)]
        return [[re.sub(r"^-Dprocess\.id=\d+$", "-Dprocess.id=<pid>", f) for f in r] for r in text]

    def test_a_branded_program_launches_exactly_as_the_original(self):
        lap = LAP + ("tovik.classpath.jars.dir=lib\n-Dprobe=\u00e9t\u00e9\ntovik.sysprop.process.id=true\n"
                     "tovik.splash=logo.png\ntovik.main.argument=from lap\n")
        args = ["plain", "caf\u00e9", "\U0001F600", "with space"]
        runs = []
        for options in ([], ["--icon", self.ico, "--version", "5.4.3.2", "--company", "ACME", "--product-name",
                             "Report", "--execution-level", "asInvoker"]):
            app = self.app(exe_name="Report.exe")
            make_java_home(app)
            app.write("lib/a.jar", b"")
            app.write_lap(lap)
            if options:
                run = pack(options + [app.exe, app.exe])
                self.assertEqual((run.code, run.stderr), (0, ""), run)
                self.assertEqual(version_strings(pe(app.exe))["ProductName"], "Report")
            result = app.run(args, env=record_env(app))
            self.assertEqual((result.code, result.boxes), (0, []), result)
            runs.append(self.comparable_records(app))
        self.assertIn("call", [r[0] for r in runs[0]])
        self.assertEqual(runs[1], runs[0])

    def test_utf8_makes_utf8_the_ansi_code_page(self):
        # The splash file's name (narrowed on the launcher's first thread) and
        # the JVM's options (narrowed on the thread the JVM runs on) go through
        # the process's ANSI code page: Windows-1252 here before, UTF-8 once
        # the manifest asks for it.
        names = []
        options = []
        for pack_options in ([], ["--utf8"]):
            app = self.app(exe_name="Report.exe")
            make_java_home(app)
            app.write_lap(LAP.encode() + "tovik.splash=splash \u00e9\u4e2d.png\n-Dname=\u00e9\u4e2d\n".encode("utf-8"))
            if pack_options:
                run = pack(pack_options + [app.exe, app.exe])
                self.assertEqual((run.code, run.stderr), (0, ""), run)
            result = app.run(env=record_env(app))
            self.assertEqual((result.code, result.boxes), (0, []), result)
            names.append(named(app, "splash-load-file")[0][1].encode("utf-8", "surrogateescape"))
            options.append([o[1].encode("utf-8", "surrogateescape") for o in named(app, "option")
                            if o[1].startswith("-Dname=")])
        self.assertEqual(names, [b"splash \xe9?.png", "splash \u00e9\u4e2d.png".encode("utf-8")])
        self.assertEqual(options, [[b"-Dname=\xe9?"], ["-Dname=\u00e9\u4e2d".encode("utf-8")]])

    def test_an_embedded_configuration_is_read_instead_of_the_file_beside_it(self):
        embedded = write(self.folder("embedded.lap"),
                         ("tovik.main.class=com.example.Embedded\ntovik.java.home.path=${SELF_HOME}\\jre\n"
                          "-Dhome=${SELF_HOME}\ntovik.main.argument=caf\u00e9\ntovik.debug.file=launch.log\n").encode("utf-8"))
        app = self.packed_app(["--lap", embedded, "--icon", self.ico])
        beside = {"none": None, "another configuration": LAP.replace("Main", "Beside") + "-Dbeside=1\n",
                  "a folder": "folder", "bytes that are no configuration": b"\xff\xfe\0\0\x00\xd8garbage"}
        for case, content in beside.items():
            with self.subTest(case):
                for leftover in ("record.txt", "launch.log"):
                    if os.path.exists(app.path(leftover)):
                        os.remove(app.path(leftover))
                if os.path.isdir(app.lap):
                    os.rmdir(app.lap)
                elif os.path.exists(app.lap):
                    os.remove(app.lap)
                if content == "folder":
                    os.makedirs(app.lap)
                elif content is not None:
                    app.write_lap(content if isinstance(content, bytes) else content.encode("latin-1"))
                result = app.run(["arg"], env=record_env(app))
                self.assertEqual((result.code, result.boxes), (0, []), result)
                self.assertEqual(named(app, "find-class")[0][1], "com/example/Embedded")
                options = [r[1] for r in named(app, "option")]
                self.assertIn("-Dhome=" + to_windows_path(app.root), options)
                self.assertNotIn("-Dbeside=1", options)
                self.assertEqual([r[1] for r in named(app, "new-string")], ["arg", "caf\u00e9"])
                with open(app.path("launch.log"), "rb") as f:
                    log = f.read().decode("latin-1")
                self.assertIn(",m_configurationFile=%s (embedded configuration),m_configurationFileEncoding=UTF-8,"
                              % to_windows_path(app.exe), log)

    def test_the_launchers_messages_name_the_embedded_configuration(self):
        # The configuration is read as a file is: its failures are the same.
        embedded = write(self.folder("embedded.lap"), b"tovik.java.home.path=jre\n")
        app = self.packed_app(["--lap", embedded])
        self.assertFailure(app.run(env=record_env(app)), "No main class is configured: set tovik.main.class, or "
                                                          "tovik.main.jar to a jar that names one.")
        # Without an embedded one, the file beside the program is required, as ever.
        plain = self.packed_app(["--version", "1"])
        self.assertFailure(plain.run(), "Could not open file " + to_windows_path(plain.lap))

    def test_a_packed_console_program_reads_its_embedded_configuration(self):
        embedded = write(self.folder("tool.lap"), (LAP + "tovik.main.argument=embedded\n").encode())
        app = self.packed_app(["--lap", embedded, "--file-description", "Report tool"], program=CONSOLE_PROGRAM,
                              exe_name="report-tool.exe")
        result = app.run(["x"], env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual([r[1] for r in named(app, "new-string")], ["x", "embedded"])
        self.assertEqual(version_strings(pe(app.exe))["FileDescription"], "Report tool")

    def test_a_signed_program_verifies_runs_and_packs_again(self):
        for tool in ("openssl", "osslsigncode"):
            if not shutil.which(tool):
                raise AssertionError("%s is missing: scripts/install-deps installs it" % tool)
        key, cert = self.folder("key.pem"), self.folder("cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=Tovik test signer", "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, capture_output=True, timeout=120)

        def sign(source, target):
            subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Report", "-in", source,
                            "-out", target], check=True, capture_output=True, timeout=120)

        def verify(path):
            return subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path], capture_output=True,
                                  timeout=120)

        app = self.packed_app(["--icon", self.ico, "--version", "1.2"])
        app.write_lap(LAP)
        signed = app.exe + ".signed"
        sign(app.exe, signed)
        os.replace(signed, app.exe)
        check = verify(app.exe)
        self.assertEqual(check.returncode, 0, check)
        self.assertIn(b"Signature verification: ok", check.stdout)
        self.assertNotEqual(pe(app.exe).OPTIONAL_HEADER.DATA_DIRECTORY[4].Size, 0)
        result = app.run(env=record_env(app))
        self.assertEqual((result.code, result.boxes), (0, []), result)
        self.assertEqual(named(app, "find-class")[0][1], "com/example/Main")

        # Packed again: a warning, the signature gone, a valid program that runs.
        repacked = os.path.join(app.root, "Repacked.exe")
        run = pack(["--version", "1.3", app.exe, repacked])
        self.assertEqual(run.code, 0, run)
        self.assertEqual(run.error_lines, ["tovik-pack: warning: the Authenticode signature of %s no longer matches "
                                           "and is removed: sign %s again" % (shown_path(app.exe), shown_path(repacked))])
        after = pe(repacked)
        security = after.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        self.assertEqual((security.VirtualAddress, security.Size), (0, 0))
        self.assertIsNone(after.get_overlay_data_start_offset())
        self.assertTrue(after.verify_checksum())
        self.assertEqual(version_strings(after)["FileVersion"], "1.3.0.0")
        self.assertNotEqual(verify(repacked).returncode, 0)
        shutil.copy(app.lap, os.path.join(app.root, "Repacked.lap"))
        os.remove(app.path("record.txt"))
        result = app.run(env=record_env(app), exe=repacked)
        self.assertEqual((result.code, result.boxes), (0, []), result)
        self.assertEqual(named(app, "find-class")[0][1], "com/example/Main")
        # And it signs again.
        sign(repacked, repacked + ".signed")
        self.assertEqual(verify(repacked + ".signed").returncode, 0)


if __name__ == "__main__":
    unittest.main()
