"""The .lap file in every language, as editors save it: ASCII, Latin-1,
UTF-8 with and without byte-order mark, UTF-16 with its byte-order mark in
either order. The text under test is the default error text, which the
warning shows whole (a message box on Windows, a UTF-8 line on Linux), so no
JVM is needed; the debug log names the encoding that was used."""
import os
import re
import unittest

from harness import LauncherTestCase, SEP, SERVICE_REFUSAL, skip_unless

TIMEOUT = 30
CYRILLIC = "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"
JAPANESE = "\u3053\u3093\u306b\u3061\u306f"
EMOJI = "\U0001F600 \U0001F30D"


def utf8_bom(text):
    return b"\xef\xbb\xbf" + text.encode("utf-8")


def utf16le_bom(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def utf16be_bom(text):
    return b"\xfe\xff" + text.encode("utf-16-be")


def invalid_in_the_middle(text):
    # One byte that is no UTF-8, in a comment after the first lines.
    first, rest = text.split("\n", 1)
    return first.encode("utf-8") + b"\n# caf\xe9\n" + rest.encode("utf-8")


# name, how the file is saved, the default text written, the default text the
# warning shows, the encoding the debug log names
CASES = [
    ("ASCII", lambda t: t.encode("ascii"), "Plain text", "Plain text", "UTF-8"),
    ("Latin-1, e acute as one byte", lambda t: t.encode("latin-1"), "Caf\xe9", "Caf\xe9", "ISO-8859-1"),
    ("UTF-8 Cyrillic", lambda t: t.encode("utf-8"), CYRILLIC, CYRILLIC, "UTF-8"),
    ("UTF-8 Japanese", lambda t: t.encode("utf-8"), JAPANESE, JAPANESE, "UTF-8"),
    ("UTF-8 emoji", lambda t: t.encode("utf-8"), EMOJI, EMOJI, "UTF-8"),
    ("UTF-8 with byte-order mark", utf8_bom, CYRILLIC + " " + JAPANESE, CYRILLIC + " " + JAPANESE,
     "UTF-8 with byte-order mark"),
    ("UTF-16LE with byte-order mark (Notepad's Unicode)", utf16le_bom, CYRILLIC + " " + EMOJI,
     CYRILLIC + " " + EMOJI, "UTF-16LE"),
    ("UTF-16BE with byte-order mark", utf16be_bom, JAPANESE + " " + EMOJI, JAPANESE + " " + EMOJI, "UTF-16BE"),
    # Meant as Latin-1 "\xc3\xa9", the bytes C3 A9 are well-formed UTF-8: the
    # file is read as UTF-8, as Java reads such a property file.
    ("Latin-1 whose bytes happen to be UTF-8", lambda t: t.encode("latin-1"), "Caf\xc3\xa9", "Caf\xe9", "UTF-8"),
    # One byte that is no UTF-8 makes the whole file Latin-1, as before.
    ("invalid UTF-8 in the middle", invalid_in_the_middle, CYRILLIC,
     CYRILLIC.encode("utf-8").decode("latin-1"), "ISO-8859-1"),
]


class TextEncodingsTest(LauncherTestCase):
    def app_with(self, save, default_text, last_line):
        app = self.app()
        app.write(os.path.join("jvm", "fake-jvm"), b"")
        app.write_lap(save("tovik.error.default.text=%s\ntovik.main.class=demo.Main\ntovik.jvm.path=jvm%sfake-jvm\n%s\n"
                           % (default_text, SEP, last_line)))
        return app

    @skip_unless("linux", "win64")
    def test_every_encoding_gives_the_text_as_written(self):
        for name, save, written, shown, _ in CASES:
            with self.subTest(name):
                app = self.app_with(save, written, "tovik.service.name=MyService")
                self.assertFailure(app.run(timeout=TIMEOUT), SERVICE_REFUSAL, default=shown)

    @skip_unless("linux", "win64")
    def test_the_debug_log_names_the_encoding(self):
        for name, save, written, _, encoding in CASES:
            with self.subTest(name):
                # The launch goes on to the debug log and to loading the
                # (empty) JVM file.
                app = self.app_with(save, written, "tovik.debug.file=launch.log")
                result = app.run(timeout=TIMEOUT)
                self.assertIn("Cannot load the JVM library ", result.text, result)
                with open(app.path("launch.log"), "rb") as f:
                    log = f.read().decode("latin-1")
                self.assertRegex(log, re.compile(r",m_configurationFileEncoding=%s(,|\r?$)" % re.escape(encoding), re.M))


if __name__ == "__main__":
    unittest.main()
