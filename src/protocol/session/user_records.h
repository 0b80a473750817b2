#pragma once
// Value records about users that several session and administration
// messages carry:
//   KVATPUserIdInfo            the identity block of a login reply;
//   KVATPUserInfo              one observed or subscribed user;
//   KVATPSubscribedUserDetails the details of a subscribed user;
//   KVATPStringList            a list of texts (an attribute's value list);
//   KVATPUserAttribute         one editable attribute of a user;
//   KVATPUserDetails           a user's editable details.
//
// Each owns what it holds and copies deeply: no two records ever share a
// list or an attribute, and assigning a record to itself leaves it as it
// was. Decoded texts are owned copies, so they stay valid whatever happens
// to the field they came from. They are not synchronised: one thread at a
// time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/feature_info.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class KVATPField;
class KVATUByteStream;

// Wire form: top-level fields of the carrying message (a login reply),
// each only when set: USERNAME, FULL_USERNAME (enciphered Buffer), MAJOR_REGION,
// PASSWORD_HINT (enciphered Buffer), USER_TYPE, LAST_LOGIN_TIME (DateTime),
// USER_ID_DAYS_TO_EXPIRY, USER_ID_STATUS, PASSWORD_DAYS_TO_EXPIRY,
// PASSWORD_STATUS, MANAGED_USER_TYPE, then one USER_FEATURE_SET per feature.
class OMBX_EXPORT KVATPUserIdInfo : public KVATPFieldIds {
public:
    // Every text empty, every number 0, an empty feature set.
    KVATPUserIdInfo();
    explicit KVATPUserIdInfo(const KVATUString& userName);
    // Every member is a value (the feature set copies its features deeply).
    KVATPUserIdInfo(const KVATPUserIdInfo& other) = default;
    KVATPUserIdInfo& operator=(const KVATPUserIdInfo& other) = default;
    ~KVATPUserIdInfo();

    // Empties the four texts and zeroes the numbers; the feature set keeps
    // its features.
    void clear();

    // Appends the set members as fields at the stream's end (see above). A
    // text too long for a field throws KVATUException 10004.
    void serialise(KVATUByteStream& s) const;
    // One field of the block into its member: true; any other id: false,
    // nothing changed. An enciphered field is deciphered in place first.
    bool decode(KVATPField& f);

    // The text setters take null as the empty text.
    const KVATUString& userName() const { return m_userName; }
    void userName(const char* s);
    const KVATUString& fullUserName() const { return m_fullUserName; }
    void fullUserName(const char* s);
    const KVATUString& majorRegion() const { return m_majorRegion; }
    void majorRegion(const char* s);
    const KVATUString& passwordHint() const { return m_passwordHint; }
    void passwordHint(const char* s);
    bool hasPasswordHint() const { return !m_passwordHint.empty(); }

    unsigned int userType() const { return m_userType; }
    void userType(unsigned int v) { m_userType = v; }
    // Seconds since 1970, 32 bits as on the wire.
    int32_t lastLoginTime() const { return m_lastLoginTime; }
    void lastLoginTime(int32_t v) { m_lastLoginTime = v; }
    unsigned int managedUserType() const { return m_managedUserType; }
    void managedUserType(unsigned int v) { m_managedUserType = v; }
    unsigned short userIdDaysToExpiry() const { return m_userIdDaysToExpiry; }
    void userIdDaysToExpiry(unsigned short v) { m_userIdDaysToExpiry = v; }
    unsigned short userIdStatus() const { return m_userIdStatus; }
    void userIdStatus(unsigned short v) { m_userIdStatus = v; }
    unsigned short passwordDaysToExpiry() const { return m_passwordDaysToExpiry; }
    void passwordDaysToExpiry(unsigned short v) { m_passwordDaysToExpiry = v; }
    unsigned short passwordStatus() const { return m_passwordStatus; }
    void passwordStatus(unsigned short v) { m_passwordStatus = v; }

    const KVATPFeatureSetInfo& featureSetInfo() const { return m_featureSet; }
    KVATPFeatureSetInfo& featureSetInfo() { return m_featureSet; }

    // One line for the logs: "User [name]", then " Label [value]" for every
    // other member that is set. The password hint is never printed.
    void writeToStream(std::ostream& os) const;

private:
    KVATUString m_userName;
    KVATUString m_fullUserName;
    KVATUString m_majorRegion;
    KVATUString m_passwordHint;
    uint32_t m_userType = 0;
    int32_t m_lastLoginTime = 0;
    uint32_t m_managedUserType = 0;
    uint16_t m_userIdDaysToExpiry = 0;
    uint16_t m_userIdStatus = 0;
    uint16_t m_passwordDaysToExpiry = 0;
    uint16_t m_passwordStatus = 0;
    KVATPFeatureSetInfo m_featureSet;
};

// KVATPUserIdInfo::writeToStream.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPUserIdInfo& info);

// Wire form: one USER_INFO ByteStream field holding, each only when set,
// USER_STATUS (Byte), USERNAME, PASSWORD, FULL_USERNAME (enciphered
// Buffers), USER_TYPE (Byte), TS_PREF, LE_ID, LE_NAME, LE_SHORT_NAME
// (enciphered Buffers), MANAGED_USER_TYPE, RFQ_PERMISSIONS (UInt32),
// RFQ_USER_TIER_ID and USER_RELATIONSHIP_TYPE (UInt16).
//
// The password is held for the messages that carry it; nothing prints it.
class OMBX_EXPORT KVATPUserInfo : public KVATPFieldIds {
public:
    // Every number 0 (user type 0: trader), every text empty.
    KVATPUserInfo();
    KVATPUserInfo(const KVATUString& userName, unsigned char userType);
    KVATPUserInfo(unsigned char userStatus, const KVATUString& userName, const KVATUString& password,
                  const KVATUString& fullUserName, unsigned char userType, unsigned int traderPreferences,
                  unsigned int legalEntityId, const KVATUString& legalEntityName,
                  const KVATUString& legalEntityNickname, unsigned int managedUserType, unsigned short rfqTier,
                  unsigned int rfqPermission);
    // The nested fields of a USER_INFO ByteStream field, as decode takes
    // them; any other field gives the defaults.
    explicit KVATPUserInfo(const KVATPField& f);
    KVATPUserInfo(const KVATPUserInfo& other) = default;
    KVATPUserInfo& operator=(const KVATPUserInfo& other) = default;
    ~KVATPUserInfo();

    // Zeroes status, type, trader preferences, legal entity id, managed user
    // type and relationship type, and empties user name, full user name and
    // the legal entity's names; password, RFQ permission and RFQ tier stay.
    void clear();

    // Appends one USER_INFO field at the stream's end. A text too long for a
    // field throws KVATUException 10004.
    void serialise(KVATUByteStream& s) const;
    // One user-info field into its member, or a USER_INFO field's nested
    // fields (deciphered where flagged; a USER_INFO that is not a plain
    // nested list, or nested deeper than 32 levels, is ignored): true. Any
    // other id: false, nothing changed.
    bool decode(KVATPField& f);

    // The descriptor borrows this record's texts (null for an empty text):
    // valid while the record lives unchanged. Allocates nothing.
    void fill(KVATI_OBSERVER_USER_INFO_DESC& d) const;
    // Nothing to free: fill allocates nothing.
    void release(KVATI_OBSERVER_USER_INFO_DESC& d) const;
    // The transaction-log lines of the members that are set; the password,
    // nickname, preferences, legal entity id and RFQ values are never printed.
    void writeToStream(std::ostream& os) const;

    unsigned char getUserStatus() const { return m_userStatus; }
    const KVATUString& getUserName() const { return m_userName; }
    const KVATUString& getPassword() const { return m_password; }
    const KVATUString& getFullUserName() const { return m_fullUserName; }
    unsigned char getUserType() const { return m_userType; }
    unsigned int getTraderPreferences() const { return m_traderPreferences; }
    unsigned int getLegalEntityId() const { return m_legalEntityId; }
    const KVATUString& getLegalEntityName() const { return m_legalEntityName; }
    const KVATUString& getLegalEntityNickname() const { return m_legalEntityNickname; }
    unsigned int getManagedUserType() const { return m_managedUserType; }
    unsigned int getRFQPermission() const { return m_rfqPermission; }
    unsigned short getRFQTier() const { return m_rfqTier; }
    unsigned short getUserRelationshipType() const { return m_userRelationshipType; }
    void setUserRelationshipType(unsigned short v) { m_userRelationshipType = v; }

private:
    bool decode(KVATPField& f, unsigned int depth);

    uint8_t m_userStatus = 0;
    KVATUString m_userName;
    KVATUString m_password;
    KVATUString m_fullUserName;
    uint8_t m_userType = 0;
    uint32_t m_traderPreferences = 0;
    uint32_t m_legalEntityId = 0;
    KVATUString m_legalEntityName;
    KVATUString m_legalEntityNickname;
    uint32_t m_managedUserType = 0;
    uint32_t m_rfqPermission = 0;
    uint16_t m_rfqTier = 0;
    uint16_t m_userRelationshipType = 0;
};

class OMBX_EXPORT KVATPSubscribedUserDetails {
public:
    // Empty name, invalid trading-session id, status 0, no instruments.
    KVATPSubscribedUserDetails();
    KVATPSubscribedUserDetails(const KVATUString& userName, const KVATPTSSessionId& ts, unsigned int userStatus);
    // Deep: the copy owns copies of the instrument names.
    KVATPSubscribedUserDetails(const KVATPSubscribedUserDetails& other);
    KVATPSubscribedUserDetails& operator=(const KVATPSubscribedUserDetails& other);
    // Deletes every instrument name.
    virtual ~KVATPSubscribedUserDetails();

    // Appends a copy of the name (duplicates stay); null or empty is ignored.
    void addDominantInstrumentName(const char* name);
    const KVTPtrSlist<KVATUString>& getDominantInstrumentNames() const { return m_instruments; }

    const KVATUString& getUserName() const { return m_userName; }
    const KVATPTSSessionId& getTSSessionId() const { return m_tsSessionId; }
    unsigned int getUserStatus() const { return m_userStatus; }

private:
    // The subscription message fills the records it decodes.
    friend class KVATPSubscribeUserMessage;

    void copyInstruments(const KVATPSubscribedUserDetails& other);

    KVATUString m_userName;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_userStatus = 0;
    KVTPtrSlist<KVATUString> m_instruments;
};

// A list of texts, each node owning its text; copies copy every text.
// Wire form: one ByteStream field (compressed when that makes it smaller)
// holding one String field per text.
class OMBX_EXPORT KVATPStringList : public KVTValSlist<KVATUString> {
public:
    KVATPStringList() = default;
    // A copy of every non-null entry of the descriptor, in array order.
    explicit KVATPStringList(const KVATI_STRING_LIST_DESC& d);
    KVATPStringList(const KVATPStringList& other) = default;
    // Unless assigning to itself, replaces its texts by copies of the other's.
    KVATPStringList& operator=(const KVATPStringList& other) = default;
    ~KVATPStringList();

    // Appends one `listId` field holding an `itemId` String per text; an
    // empty list appends nothing. A list too large for one nested stream
    // throws KVATUException 10004 and leaves `s` unchanged.
    void serialise(unsigned short listId, unsigned short itemId, KVATUByteStream& s) const;
    // A ByteStream field (inflated in place when compressed): the list
    // becomes a copy of every nested String field's text, other nested
    // fields skipped; true. Any other field, or one that cannot be
    // inflated: false, the list unchanged.
    bool decode(KVATPField& f);

    // A new descriptor filled by fill; free it with destroyStruct.
    KVATI_STRING_LIST_DESC* cloneStruct() const;
    // Count and a new array of pointers at this list's own texts (never
    // null); an empty list gives count 0 and a null array. Valid while the
    // list lives unchanged; free it with release.
    void fill(KVATI_STRING_LIST_DESC& d) const;
    // Frees the array of a filled descriptor: count 0, null array.
    static void release(KVATI_STRING_LIST_DESC& d);
    // release, then frees a descriptor from cloneStruct; null does nothing.
    static void destroyStruct(KVATI_STRING_LIST_DESC* d);
    // "[text] " for every text, then a line end.
    void writeToStream(std::ostream& os) const;
};

// Wire form: one TRADER_ATTRIBUTE ByteStream field holding, each only when
// set, USER_ATTR_NAME, USER_ATTR_KEY, USER_ATTR_VALUE (Strings), USER_ATTR_LIST
// (the value list, when it holds a text), USER_ATTR_GROUP (String),
// USER_ATTR_WIDTH (UInt16), then USER_ATTR_MODIFIED (Byte 1 or 0) always.
class OMBX_EXPORT KVATPUserAttribute : public KVATPFieldIds {
public:
    // Every text empty, not modified, width 0, no value list.
    KVATPUserAttribute();
    // Copies of the descriptor's texts (null as the empty text), modified when
    // its byte is not 0, its width, and a value list when it has one.
    explicit KVATPUserAttribute(const KVATI_USER_ATTRIBUTE_DESC& d);
    // Name, key and group (null as the empty text); the rest as by default.
    KVATPUserAttribute(const char* name, const char* key, const char* group);
    // Deep: the copy owns a copy of the value list.
    KVATPUserAttribute(const KVATPUserAttribute& other);
    KVATPUserAttribute& operator=(const KVATPUserAttribute& other);
    // Deletes the value list.
    ~KVATPUserAttribute();

    void setName(const KVATUString& s) { m_name = s; }
    void setKey(const KVATUString& s) { m_key = s; }
    void setValue(const KVATUString& s) { m_value = s; }
    void setGroup(const KVATUString& s) { m_group = s; }
    void setModified(bool modified) { m_modified = modified; }
    void setWidth(unsigned short width) { m_width = width; }
    // Replaces the value list by a copy of `list`.
    void setValueList(const KVATPStringList& list);
    // Replaces the value list by one built from the descriptor.
    void setValueList(const KVATI_STRING_LIST_DESC& list);

    const KVATUString& getName() const { return m_name; }
    const KVATUString& getKey() const { return m_key; }
    const KVATUString& getValue() const { return m_value; }
    const KVATUString& getGroup() const { return m_group; }
    bool getModified() const { return m_modified; }
    unsigned short getWidth() const { return m_width; }
    // Null when the attribute has no value list.
    const KVATPStringList* getValueList() const { return m_valueList; }

    // Appends the TRADER_ATTRIBUTE field at the stream's end. Too large for a
    // nested stream: KVATUException 10004, `s` unchanged.
    void serialise(KVATUByteStream& s) const;
    // A plain TRADER_ATTRIBUTE nested list: each nested field it knows
    // replaces its member (a value list that cannot be read leaves none), and
    // the answer is true when every nested field was known. Any other field:
    // false, nothing changed.
    bool decode(KVATPField& f);

    // Sets all seven members: texts borrowed from this attribute (null when
    // empty), the value list as a new descriptor from cloneStruct (null when
    // there is none). Free it with release.
    void fill(KVATI_USER_ATTRIBUTE_DESC& d) const;
    // Destroys the value-list descriptor of a filled descriptor.
    static void release(KVATI_USER_ATTRIBUTE_DESC& d);
    // One line "Name [..] Key [..] Value [..] Group [..] Width [..] Modified"
    // (or "Unchanged"), then the value list's line when there is one.
    void writeToStream(std::ostream& os) const;

private:
    KVATUString m_name;
    KVATUString m_key;
    KVATUString m_value;
    bool m_modified = false;
    KVATUString m_group;
    uint16_t m_width = 0;
    KVATPStringList* m_valueList = nullptr;
};

// Wire form: TRADER_DETAILS (ByteStream, never compressed) holding one
// TRADER_ATTRIBUTE per attribute in order, then USER_INFO_CAPTURE_FORCE_TYPE
// (UInt32) when the force type is not 0.
class OMBX_EXPORT KVATPUserDetails : public KVATPFieldIds {
public:
    // No attributes, empty texts, force type 0.
    KVATPUserDetails();
    // Copies of the descriptor's texts (null as the empty text), its force
    // type and one attribute per entry of its array (none for a null array).
    explicit KVATPUserDetails(const KVATI_USER_DETAILS_DESC& d);
    // Copies of the attributes in list order, up to the first null entry.
    KVATPUserDetails(const KVATUString& userName, const KVATUString& sessionId, unsigned int forceType,
                     const KVTPtrSlist<KVATPUserAttribute>& attributes);
    KVATPUserDetails(const KVATUString& userName, const KVATUString& sessionId,
                     const KVTPtrSlist<KVATPUserAttribute>& attributes);
    // Deep: the copy owns copies of the attributes.
    KVATPUserDetails(const KVATPUserDetails& other);
    KVATPUserDetails& operator=(const KVATPUserDetails& other);
    // Deletes the attributes.
    ~KVATPUserDetails();

    // Null as the empty text.
    void setUserName(const char* s);
    void setSessionId(const char* s);
    void setForceType(unsigned int v) { m_forceType = v; }
    unsigned int getForceType() const { return m_forceType; }
    const KVATUString& getUserName() const { return m_userName; }
    const KVATUString& getSessionId() const { return m_sessionId; }
    const KVTPtrSlist<KVATPUserAttribute>& getAttributes() const { return m_attributes; }

    // Appends TRADER_DETAILS and, when set, the force type at the stream's
    // end. Too large for a nested stream: KVATUException 10004.
    void serialise(KVATUByteStream& s) const;
    // A plain TRADER_DETAILS nested list appends one attribute per nested
    // TRADER_ATTRIBUTE list (also one holding fields it does not know), other
    // nested fields skipped: true. USER_INFO_CAPTURE_FORCE_TYPE sets the force
    // type (Int16 sign-extended, UInt16, or 32 bits; any other type 0): true.
    // Anything else: false, nothing changed.
    bool decode(KVATPField& f);

    // A new descriptor: user name and session id borrowed from this record
    // (never null), the force type, and a new array of one filled attribute
    // descriptor per attribute (null when there are none). Valid while the
    // record lives unchanged; free it with destroyStruct.
    KVATI_USER_DETAILS_DESC* cloneStruct() const;
    // Frees a descriptor from cloneStruct and everything it holds; null does
    // nothing.
    static void destroyStruct(KVATI_USER_DETAILS_DESC* d);
    // "Username [..]", "Session Id [..]" and "Force Type [..]" lines, then
    // each attribute's lines in order.
    void writeToStream(std::ostream& os) const;

private:
    void fill(KVATI_USER_DETAILS_DESC& d) const;
    static void release(KVATI_USER_DETAILS_DESC& d);

    // With `replace` the current attributes are deleted first; then a copy of
    // every attribute of `list` is appended, up to the first null entry.
    void copyAttributeList(const KVTPtrSlist<KVATPUserAttribute>& list, bool replace);

    KVTPtrSlist<KVATPUserAttribute> m_attributes;
    KVATUString m_userName;
    KVATUString m_sessionId;
    uint32_t m_forceType = 0;
};
