"""The 32-bit program run for real: Wine's 32-bit loader under user-mode
emulation, about 50 seconds a run, so only a few cases. The full behaviour is
tested with the 64-bit program, built from the same source."""
import os
import unittest

from harness import LauncherTestCase, program_path, SEP, SERVICE_REFUSAL, skip_unless
# The 32-bit program's headers and imports are checked with the smoke runs too.
from test_pe_headers import ConsolePeHeadersTest, PeHeadersTest  # noqa: F401



@skip_unless("win32")
class Win32SmokeTest(LauncherTestCase):
    def test_missing_lap_file(self):
        app = self.app()
        result = app.run(timeout=600)
        self.assertFailure(result, "Could not open file " + program_path(app.lap))
        self.assertEqual(result.caption, program_path(app.exe))

    def test_service_name_is_refused_after_the_whole_file(self):
        app = self.app(subdir="bin")
        app.write(os.path.join("jvm", "fake-jvm"), b"")
        app.write_lap(("tovik.jvm.path=jvm%sfake-jvm\ntovik.service.name=MyService\n"
                       "tovik.error.default.text=${SELF_HOME}\n" % SEP).encode())
        self.assertFailure(app.run(timeout=600), SERVICE_REFUSAL, default=program_path(app.root))


if __name__ == "__main__":
    unittest.main()
