// `vexapack inspect` and `vexapack extract` as the command line gives them:
// their arguments and exit codes around readback/, which gets the output
// guard from here.

#include "cli/command_line.h"
#include "cli/output_guard.h"
#include "readback/inspect.h"
#include "text/utf8_path.h"

namespace vexapack {

int inspect(const Arguments& arguments, CommandContext& context) {
    return inspectSetup(arguments.positional[0], passwordOf(arguments), arguments.has("json"), context.out,
                        context.err)
               ? kCommandOk
               : kCommandFailed;
}

int extract(const Arguments& arguments, CommandContext& context) {
    ExtractRequest request;
    request.file = arguments.positional[0];
    request.folder = pathFromUtf8(arguments.positional[1]);
    request.password = passwordOf(arguments);
    request.quiet = arguments.has("quiet");
    request.builtInStub = context.builtInStub;
    request.refuseOutput = [](const std::filesystem::path& output, const std::filesystem::path& setup) {
        refuseUnsafeOutput(output, {{"the setup", setup}});
    };
    return extractSetup(request, context.out, context.err) ? kCommandOk : kCommandFailed;
}

}  // namespace vexapack
