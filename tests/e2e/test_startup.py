"""Start-up as a user meets it: finding the .lap file, the application home,
the service refusal, and error texts."""
import os
import unittest

from harness import App, LauncherTestCase, PLATFORM, program_path, SEP, SERVICE_REFUSAL, skip_unless, WINDOWS


class StartupTest(LauncherTestCase):
    def test_missing_lap_file_names_the_path(self):
        app = self.app()
        result = app.run()
        self.assertFailure(result, "Could not open file " + program_path(app.lap))
        if WINDOWS:
            self.assertEqual(result.caption, program_path(app.exe))

    def test_service_name_is_refused(self):
        app = self.app()
        app.write("jvm/fake-jvm", b"")  # the choice only needs the file to exist
        app.write_lap("tovik.jvm.path=jvm%sfake-jvm\ntovik.service.name=MyService\n" % SEP)
        self.assertFailure(app.run(), SERVICE_REFUSAL)


if __name__ == "__main__":
    unittest.main()
