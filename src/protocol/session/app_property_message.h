#pragma once
// KVATPApplicationPropertyMessage (type 37, "Application Property"): carries
// one application property collection of a user session between client and
// server. Names and small values travel enciphered with the field key;
// values whose packed form is larger than 1,024 bytes travel compressed. When
// the collection does not fit, the message ends with a status text saying
// why, and SetProperties answers false.
//
// The message also knows how a received collection is saved locally:
// GetOutputFilename names the file (one plain file name, never a path) and
// WriteToStream writes its content.
//
// Received messages decode on the first getter; decoding again starts from a
// fresh collection. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/app_property_collection.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class OMBX_EXPORT KVATPApplicationPropertyMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 37;

    // A packed value field larger than this is compressed, otherwise enciphered.
    static const unsigned int sm_compressionMinSize;  // 1,024
    // A value of this length or more is not sent.
    static const unsigned int sm_maxStringLength;  // 65,535
    static const char* const sm_incompleteText;    // "Property collection not complete"

    // A new empty message for decoding. Another type than 37 records error
    // 20002 (not thrown) and answers null.
    static KVATUMessage* CreateInstance(unsigned short type);

    // USERNAME, SESSIONID and CMD.
    KVATPApplicationPropertyMessage(const KVATUString& userName, const KVATUString& sessionId, unsigned int command);
    ~KVATPApplicationPropertyMessage() override;

    // Appends the collection: component fields, then a name and value field
    // per single-value property and per value-list property, in order. With
    // includeType / includeFlag the values carry their type and include-in-
    // reply flag. When a value is too large, or the message has no room left,
    // a STATUSTEXT saying so ends the body and the answer is false; what was
    // appended before stays.
    bool SetProperties(const KVATPApplicationPropertyCollection& properties, bool includeType, bool includeFlag);

    const KVATPApplicationPropertyCollection& GetProperties() const;
    const KVATUString& GetUserName() const;
    const KVATUString& GetSessionId() const;
    unsigned int GetCmd() override;
    // False when the body carries a STATUSTEXT.
    bool IsMessageComplete() const;
    // The status text, "<no status text>" when there is none.
    const KVATUString& GetMessageCompleteText();

    // The name of the local file for the received collection: always a plain
    // file name (whatever came from the peer, no directory part survives),
    // its first blank replaced by "_". Opening it is the caller's: inside its
    // own directory, without following a symbolic link.
    KVATUString GetOutputFilename() const;
    // The content of that file. Both let the collection's errors pass (a
    // buffer property that cannot be uncompressed throws KVATUXmsg).
    void WriteToStream(std::ostream& os) const;

    // 1: the session id; 2: "User <u> session <s> with component <c> version
    // <v>"; 3: empty; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

    void GetFieldData() override;
    void FreeFieldData() override;

protected:
    // The decoding form (type 37, no body yet).
    KVATPApplicationPropertyMessage();

    // Reads one value field into `values` (appending); a field that cannot be
    // deciphered, inflated or read is reported (20008) and empties `values`.
    void UnpackValueList(KVATPField& f, KVATPApplicationPropertyCollection::PropertyValueList& values);
    // Stores the pending name with its pending value or list; a value without
    // name is dropped.
    void StoreNameValue(KVATUString& name, PropertyInfo& value,
                        KVATPApplicationPropertyCollection::PropertyValueList& values);
    // Appends STATUSTEXT "[<name>] <reason>", or the short text when that
    // does not fit.
    void PackExceededSizeStatusField(const KVATUString& reason, const KVATUString& propertyName);

private:
    void ResetDecoded();

    KVATUString m_userName;
    KVATUString m_sessionId;
    uint32_t m_cmd = 0;
    bool m_complete = true;
    KVATUString m_statusText;
    KVATPApplicationPropertyCollection m_properties;
};
