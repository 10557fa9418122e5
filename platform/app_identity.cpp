/*
 * Keeps the id in one function-local static string that the setter overwrites and the getter
 * returns.
 */
#include "platform/app_identity.h"

namespace plat {

namespace {
std::string& Id() {
    static std::string id;
    return id;
}
}  // namespace

void SetApplicationId(const std::string& id) { Id() = id; }

const std::string& ApplicationId() { return Id(); }

}  // namespace plat
