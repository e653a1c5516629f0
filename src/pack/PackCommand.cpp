/*
 * Runs tovik-pack: standard error becomes the error sink and the default prefix is set, then,
 * inside guarded, the arguments are parsed, the usage printed on request, or INPUT packed in
 * memory. Only after packing succeeds is OUTPUT written, through ReplacementFile, so a refusal
 * while parsing or packing happens before the output file is opened.
 */
#include "pack/PackCommand.h"

#include "base/ErrorReporter.h"
#include "base/Guard.h"
#include "pack/Packer.h"
#include "pack/PackOptions.h"
#include "pack/ReplacementFile.h"
#include "platform/Console.h"
#include "platform/ErrorSink.h"

namespace tovik::pack {

int runPackCommand(const std::vector<std::wstring>& arguments) {
    static platform::StandardErrorSink standardError;
    platform::setErrorSink(&standardError);
    setGlobalErrorDefaultText(L"tovik-pack:");
    return guarded(L"an unexpected failure (out of memory?) stopped it.", Messages::Shown, [&] {
        // The first argument is the program's own path and is dropped; an empty list gives no
        // options.
        const std::vector<std::wstring> given(arguments.empty() ? arguments.begin() : arguments.begin() + 1,
                                              arguments.end());
        const PackOptions options = PackOptions::parse(given);
        if (options.help) {
            platform::writeLine(platform::StandardStream::Output, PackOptions::usage());
            return 0;
        }
        // sourceDateEpoch supplies the time stamp that the program's header is given.
        const RewrittenProgram program = Packer::pack(options, Packer::sourceDateEpoch());
        // The warning is printed before the output is written.
        if (program.signatureRemoved)
            platform::writeLine(platform::StandardStream::Error,
                                L"tovik-pack: warning: the Authenticode signature of " + options.input +
                                    L" no longer matches and is removed: sign " + options.output + L" again");
        // The temporary file lives in this scope only: on any failure it is
        // removed before the failure is reported, and OUTPUT stays as it was.
        ReplacementFile output(options.output, options.input);
        // The whole packed image goes to the temporary file first; commit follows only if writing
        // returned.
        output.write(program.bytes);
        output.commit();
        return 0;
    });
}

}  // namespace tovik::pack
