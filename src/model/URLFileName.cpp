#include "model/URLFileName.h"

std::string URLFileName(const std::string& url)
{
    // A query string gets no special treatment: a "/" inside it counts as well.
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}
