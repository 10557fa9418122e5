/*
 * Reads the process's own command line from /proc/self/cmdline and splits it at each NUL byte into
 * arguments, each converted from UTF-8 to CP932.
 */
#include "platform/process_args.h"

#include <fstream>
#include <iterator>

#include "platform/text_encoding.h"

namespace plat {

std::vector<std::string> ProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        // The last argument may lack a closing NUL; a final NUL never yields an empty extra
        // argument.
        if (end == std::string::npos) end = all.size();
        args.push_back(Utf8ToCp932(std::string_view(all).substr(start, end - start)));
        start = end + 1;
    }
    return args;
}

}  // namespace plat
