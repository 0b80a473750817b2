/*
 * Writes service, session, version, exchange, credit and account descriptors as labelled text
 * lines. The local printers hold the layout; the stream operators pass them to
 * KVATIPrintDescriptor, except for two short descriptors that build their Lines in place. Larger
 * descriptors reuse the printers of the parts they contain, with the same Lines object, so the
 * indent carries through. The KVATUTransLog operators hand the descriptor to KVATIIntoRecord. A
 * count is written before its array is tested for null, so the text still shows how many entries
 * were announced.
 */
#include "engine/common/descriptor_printer_parts.h"

#include "protocol/core/name_map.h"

using NameMap = KVATPNameMap;

namespace {

using Lines = KVATIDescriptorLines;
using Date = KVATILineDate;
using Clock = KVATILineClock;
using Hex = KVATILineHex;

void PrintServiceList(Lines& out, const KVATI_SERVICE_LIST_DESC& l)
{
    out("Trading System Id\t[", l.tradingSystemId);
    out("Number of Services\t[", l.numServices);
    if (l.services == nullptr)
        return;
    // The entries sit one tab deeper, in this call only.
    Lines entry(out.os(), "\t\t\t");
    // Reached only with a non-null array; numServices is trusted as its length, so the two members
    // must agree. The bare newline after each entry leaves a blank line between services.
    for (uint32_t i = 0; i < l.numServices; ++i) {
        const KVATI_SERVICE_DESC& s = l.services[i];
        entry("Type\t[", NameMap::ServiceTypeToString(s.serviceType));
        entry("Status\t[", NameMap::ServiceTypeStatusToString(s.status));
        entry("Text\t[", s.text);
        out.os() << '\n';
    }
}

void PrintTradingSessionInfo(Lines& out, const KVATI_TRADING_SESSION_INFO_DESC& i)
{
    out("Trading System id\t[", i.tradingSystemId);
    // Dates and times arrive as packed numbers; the Date and Clock wrappers select the formatting,
    // and without them the raw number would be printed.
    out("Business Date\t\t[", Date{i.businessDate});
    out("Next Business Date\t[", Date{i.nextBusinessDate});
    out("Next Business Date 2\t[", Date{i.nextBusinessDate2});
    out("Session Start Date\t[", Date{i.sessionStartDate});
    out("Session Start Time\t[", Clock{i.sessionStartTime});
    out("Session End Date\t[", Date{i.sessionEndDate});
    out("Session End Time\t[", Clock{i.sessionEndTime});
    out("Session State\t\t[", NameMap::TradingSessionStateToString(i.sessionState));
}

void PrintComponentVersion(Lines& out, const KVATI_COMPONENT_VERSION_DESC& v)
{
    out("Name\t\t\t[", v.ident);
    // These four texts are optional and go through IfSet, while the file names and version below
    // are written in every case.
    out.IfSet("URL\t\t\t[", v.infoUrl);
    out.IfSet("Support URL\t\t[", v.supportUrl);
    out.IfSet("Support Text\t\t[", v.supportText);
    out.IfSet("Support SOS Text\t[", v.supportSosText);
    out("Repo Filename\t\t[", v.repositoryFileName);
    out("Client Filename\t\t[", v.clientFileName);
    out("File type\t\t[", NameMap::FileTypeToString(v.fileType));
    out("Version\t\t\t[", v.versionText);
    // The "0x" belongs to the label, so the prefix and the Hex wrapper must be changed together.
    out("To version\t\t[0x", Hex{v.versionNumber});
    out("From version\t\t[0x", Hex{v.previousVersionNumber});
    out("Days Left\t\t[", v.daysRemaining);
}

void PrintAppRelease(Lines& out, const KVATI_APP_RELEASE_INFO_DESC& r)
{
    out("Request Id\t\t[", r.requestId);
    out("Version Status\t\t[", KVATINarrowName(&NameMap::VersionStatusToString, r.versionStatus));
    out.IfSet("Support URL\t\t[", r.supportUrl);
    out.IfSet("Support Text\t\t[", r.supportText);
    out.IfSet("Support SOS Text\t[", r.supportSosText);
    out.Text("Current version:\n");
    out.Text("----------------\n");
    // Both versions are members held by value, so no null test is needed. They share one printer,
    // and the headings are what tells the two blocks apart.
    PrintComponentVersion(out, r.currentVersion);
    out.Text("Required version:\n");
    out.Text("-----------------\n");
    PrintComponentVersion(out, r.requiredVersion);
}

void PrintExchangeAccount(Lines& out, const KVATI_EXCHANGE_ACCOUNT_DESC& a)
{
    out("Account Name\t\t[", a.name);
    out("Account Version\t\t[", a.version);
    out("Num Properties\t\t[", a.numProperties);
    if (a.properties == nullptr)
        return;
    // Properties follow their account directly, without a heading or a deeper indent; the count
    // line above is what tells a reader where they end.
    for (uint32_t i = 0; i < a.numProperties; ++i)
        KVATIPrintExtProperty(out, a.properties[i]);
}

void PrintExchangeAccountList(Lines& out, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& l)
{
    out("Num Accounts\t\t[", l.count);
    if (l.accounts == nullptr)
        return;
    // Each account starts with its own "Account Name" line, which is the sole separator between
    // accounts.
    for (uint32_t i = 0; i < l.count; ++i)
        PrintExchangeAccount(out, l.accounts[i]);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const KVATI_SERVICE_LIST_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintServiceList);
}

std::ostream& operator<<(std::ostream& os, const KVATI_TRADING_SESSION_INFO_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintTradingSessionInfo);
}

std::ostream& operator<<(std::ostream& os, const KVATI_COMPONENT_VERSION_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintComponentVersion);
}

std::ostream& operator<<(std::ostream& os, const KVATI_APP_RELEASE_INFO_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintAppRelease);
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_INFO_DESC& info)
{
    Lines out(os, KVATIUtil::indent);
    out("Exchange Id\t\t[", NameMap::ExchangeIdToString(info.exchangeId));
    // Zero permissions produce no line, so a missing line means that no permission bit is set.
    if (info.exchangePermissions != 0)
        out("Exchange Permissions\t[", NameMap::ExchangePermissionsToString(info.exchangePermissions, false));
    return os;
}

std::ostream& operator<<(std::ostream& os, const KVATI_CREDIT_STATUS_DESC& credit)
{
    Lines out(os, KVATIUtil::indent);
    out("Initial Credit\t\t[", credit.initialCredit);
    out("Current Credit\t\t[", credit.currentCredit);
    // A low credit of exactly zero is left out, while initial and current credit are shown even
    // when zero.
    if (credit.lowCredit != 0.0)
        out("Low Credit\t\t\t[", credit.lowCredit);
    return os;
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_ACCOUNT_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintExchangeAccount);
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintExchangeAccountList);
}

// The log operators mirror the stream operators for descriptors that are logged on their own.
// Component versions and single exchange accounts have none here; their text reaches a log inside
// the release or the account list.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_SERVICE_LIST_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TRADING_SESSION_INFO_DESC& d)
{
    return KVATIIntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_APP_RELEASE_INFO_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_EXCHANGE_INFO_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CREDIT_STATUS_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d)
{
    return KVATIIntoRecord(log, d);
}
