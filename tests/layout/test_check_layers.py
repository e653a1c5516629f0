"""The floor check itself: it passes on the launcher's sources and catches an
include that points up, a folder without a floor, and an operating-system
header outside platform/."""
import os
import shutil
import tempfile
import unittest

import check_layers

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class CheckLayersTest(unittest.TestCase):
    def test_the_sources_keep_their_floors(self):
        self.assertEqual(check_layers.check(ROOT), [])

    def tree(self, files):
        root = tempfile.mkdtemp(prefix="tovik-layers-")
        self.addCleanup(shutil.rmtree, root, True)
        for rel, text in files.items():
            path = os.path.join(root, "src", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_faults_are_found(self):
        cases = [
            ({"jvm/A.cpp": '#include "config/Properties.h"\n'}, "jvm/A.cpp:1 includes config/Properties.h"),
            ({"platform/P.cpp": '#include "base/Guard.h"\n'}, "platform/P.cpp:1 includes base/Guard.h"),
            ({"config/C.cpp": '  #  include "startup/Startup.h"\n'}, "config/C.cpp:1 includes startup/Startup.h"),
            ({"launch/L.cpp": "#include <windows.h>\n"}, "launch/L.cpp:1 includes <windows.h>"),
            ({"base/B.cpp": "#include <sys/stat.h>\n"}, "base/B.cpp:1 includes <sys/stat.h>"),
            # The programs inflate jars themselves: no library's header.
            ({"jar/J.cpp": "#include <zlib.h>\n"}, "jar/J.cpp:1 includes <zlib.h>"),
            ({"extra/E.cpp": "\n"}, "src/extra: a folder that has no place"),
            # Angle brackets do not hide a header of the launcher's own.
            ({"jvm/A.cpp": "#include <config/Properties.h>\n"}, "jvm/A.cpp:1 includes config/Properties.h"),
            # System headers that no list names, and threads of the standard library.
            ({"launch/L.cpp": "#include <spawn.h>\n"}, "launch/L.cpp:1 includes <spawn.h>"),
            ({"launch/L.cpp": "#include <tlhelp32.h>\n"}, "launch/L.cpp:1 includes <tlhelp32.h>"),
            ({"config/C.cpp": "#include <thread>\n"}, "config/C.cpp:1 includes <thread>"),
            # Rooms side by side do not stand on each other.
            ({"jar/J.cpp": '#include "jni/JniTypes.h"\n'}, "jar/J.cpp:1 includes jni/JniTypes.h"),
            ({"jvm/V.cpp": '#include "jar/JarFile.h"\n'}, "jvm/V.cpp:1 includes jar/JarFile.h"),
            # The cache stands below the launch.
            ({"cache/C.cpp": '#include "launch/JVMLauncher.h"\n'}, "cache/C.cpp:1 includes launch/JVMLauncher.h"),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                problems = check_layers.check(self.tree(files))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_allowed_directions_pass(self):
        root = self.tree({
            "startup/S.cpp": '#include "launch/JVMLauncher.h"\n#include "platform/Files.h"\n',
            "config/C.cpp": '#include "jvm/JVMCandidate.h"\n#include "Local.h"\n#include <string>\n',
            "jar/J.cpp": "#include <cstdint>\n#include <limits.h>\n",
            "launch/L.cpp": '#include "cache/StartupCache.h"\n#include "jar/MainJar.h"\n#include "jni/JniTypes.h"\n',
            "cache/C.cpp": '#include "jar/JarFile.h"\n#include "config/Properties.h"\n',
            "platform/win32/W.cpp": "#include <windows.h>\n#include \"platform/Files.h\"\n",
            "programs/M.cpp": "#include <windows.h>\n#include \"startup/Startup.h\"\n",
        })
        self.assertEqual(check_layers.check(root), [])


if __name__ == "__main__":
    unittest.main()
