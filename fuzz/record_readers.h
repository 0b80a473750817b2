/*
 * Each reader takes a const record and sends the texts it reaches to Touch, keeping no state
 * between calls. Where a descriptor is filled, its texts are read before it is released, because
 * the release ends their use. ReadUserIdInfo hands its nested feature set to ReadFeatureSet, and
 * attribute value lists go through the string list overload of Touch.
 */
#pragma once
// Shared by the registry and record targets: reads every value of a decoded
// record that several messages carry (identification, user records, user
// details, feature sets), fills its interface descriptors and frees them
// again, and prints it, so that the sanitizers see every text and list it
// holds.

#include "fuzz_support.h"

#include "api/ombx_api.h"
#include "protocol/session/feature_info.h"
#include "protocol/session/ident_info.h"
#include "protocol/session/user_records.h"

#include <cstdint>
#include <cstring>
#include <sstream>

inline void Touch(const KVATI_STRING_LIST_DESC& d)
{
    // A null array is skipped whatever its count; with a count of 3, indexes 0 to 2 are read.
    for (uint32_t i = 0; d.strings != nullptr && i < d.count; ++i)
        Touch(d.strings[i]);
}

inline void ReadFeatureSet(const KVATPFeatureSetInfo& set)
{
    // Starting at zero and null means a fill that sets nothing gives no loop passes.
    KVATI_FEATURE_LIST_DESC list{0, nullptr};
    set.fill(list);
    for (uint32_t i = 0; i < list.count; ++i)
        Touch(list.features[i].featureName);
    set.clear(list);
}

inline void ReadIdentInfo(const KVATPIdentInfo& ident)
{
    KVATI_INTERNAL_IDENTIFICATION_DESC internal;
    ident.fill(internal);
    const KVATI_IDENTIFICATION_DESC& d = internal.identification;
    for (const char* text :
         {d.company, d.applicationName, d.applicationVersion, d.platform, d.operatingSystem, internal.buildTime})
        Touch(text);
    // The descriptor's type selects the fill overload, so both forms are exercised.
    KVATI_IDENTIFICATION_DESC external;
    ident.fill(external);
    Touch(external.company);
    for (const KVATUString* text : {&ident.sdkVersionName(), &ident.sdkBuildDate(), &ident.sdkPlatform(),
                                    &ident.sdkAdditionalInfo(), &ident.sdkHostIPAddress(), &ident.sdkConnectedSM(),
                                    &ident.sdkPrimarySM(), &ident.sdkSecondarySM(), &ident.sdkProxyAddress()})
        Touch(*text);
}

inline void ReadUserIdInfo(const KVATPUserIdInfo& info)
{
    Touch(info.passwordHint());
    ReadFeatureSet(info.featureSetInfo());
    std::ostringstream os;
    os << info;
}

inline void ReadUserInfo(const KVATPUserInfo& info)
{
    KVATI_OBSERVER_USER_INFO_DESC d;
    // Zeroed first, so a member that fill leaves unset is null rather than indeterminate when read
    // or released.
    std::memset(&d, 0, sizeof d);
    info.fill(d);
    for (const char* text : {d.userName, d.fullUserName, d.legalEntityName, d.legalEntityNickname})
        Touch(text);
    info.release(d);
    Touch(info.getPassword());
    std::ostringstream os;
    info.writeToStream(os);
}

inline void ReadUserDetails(const KVATPUserDetails& details)
{
    KVATI_USER_DETAILS_DESC* d = details.cloneStruct();
    if (d != nullptr) {
        Touch(d->userName);
        Touch(d->sessionId);
        for (uint32_t i = 0; d->attributes != nullptr && i < d->numAttributes; ++i) {
            const KVATI_USER_ATTRIBUTE_DESC& a = d->attributes[i];
            for (const char* text : {a.name, a.key, a.value, a.group})
                Touch(text);
            if (a.allowedValues != nullptr)
                Touch(*a.allowedValues);
        }
        // Built while d is still alive but destroyed after it, at the end of this block, so its
        // destructor runs once the source descriptor is gone.
        KVATPUserDetails fromDesc(*d);
        KVATPUserDetails::destroyStruct(d);
    }
    for (const auto* n = details.getAttributes().head; n != nullptr; n = n->next) {
        KVATPUserAttribute copy(*n->value);
        if (const KVATPStringList* values = copy.getValueList())
            for (const auto* v = values->head; v != nullptr; v = v->next)
                Touch(v->value);
    }
    // Printing the copy rather than the original makes the stream read what the copy constructor
    // produced.
    KVATPUserDetails copy(details);
    std::ostringstream os;
    copy.writeToStream(os);
}
