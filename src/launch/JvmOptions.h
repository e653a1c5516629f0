// The launch record's JVM options made complete before they go to the JVM:
// the found jars and library folders merged in.
#pragma once

namespace tovik {

class Properties;

// The record's option list completed in place, once per launch: class path
// and library path options are extended with the found jars and folders, or
// added at the end when the file set none; the main jar comes first on the
// class path; class-path entries that end in '*' stand for their folder's
// jars.
void completeJvmOptions(Properties& properties);

}  // namespace tovik
