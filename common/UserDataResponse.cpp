/*
 * Writes and reads the plug-in configuration as JSON by hand. The change set is optional on
 * output, and input members are matched by name.
 */
#include "common/UserDataResponse.h"

#include <cstring>

namespace vantor {
namespace common {

void UserDataResponse::save(cereal::JSONOutputArchive& archive) const
{
    // Without a change set, no dataSet member is written.
    if (dataSet)
        archive(cereal::make_nvp("dataSet", *dataSet));
    archive(cereal::make_nvp("userData", userData));
}

void UserDataResponse::load(cereal::JSONInputArchive& archive)
{
    while (char const* memberName = archive.getNodeName()) {
        if (std::strcmp(memberName, "dataSet") == 0) {
            dataSet = std::make_shared<DataSet>();
            archive(*dataSet);
        } else if (std::strcmp(memberName, "userData") == 0) {
            archive(userData);
        } else {
            // The unknown member is left unread for the caller.
            break;
        }
    }
}

} // namespace common
} // namespace vantor
