#pragma once
// KVATPGiveupMatrixMessage (type 16, "Giveup Matrix"): a trading system's
// statement of the counterparties a user may trade with in which classes of
// instruments. Command 54 carries (part of) the full matrix, the last part
// marked with LAST_MATRIX_COMPONENT; 55 carries changed rows; 56 withdraws
// the matrix. A row is keyed by the counterparty's entity id and holds one
// bit per column, the most significant bit first; column k stands for the
// classification value minimum + k * step (the step may be 0: the message
// only reports it).
//
// A named message, not routable. A received message decodes on its first
// getter or Describe; row bytes point into the message's field data and stay
// valid while the message lives and no field is appended.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPGiveupMatrixMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 16;

    enum Command : unsigned int { MATRIX_IMAGE = 54, MATRIX_UPDATE = 55, MATRIX_DELETE = 56 };

    // How some of its fields travel: LAST_MATRIX_COMPONENT: sent as Int32.

    // A new empty message for decoding (step 1). Another type than 16
    // records error 20002 (not thrown) and the message is made all the same;
    // null only when memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_SESSIONID and EXT_TS_SESSIONID (each when not 0), TS_ID, CMD,
    // GIVEUP_MATRIX_TYPE, and for command 54 the classification field id,
    // maximum, step and, when not 0, minimum. The members stay 0 (step
    // included) until the message is decoded.
    KVATPGiveupMatrixMessage(unsigned int tradingSystem, const KVATPTSSessionId& tsSessionId, unsigned int cmd,
                             unsigned int matrixType, unsigned short fieldId, unsigned short maximum,
                             unsigned short minimum, unsigned short step);
    ~KVATPGiveupMatrixMessage() override;

    // GIVEUP_MATRIX_ROW_ID, then the row's bytes as GIVEUP_MATRIX_ROW; nothing
    // for null bytes or length 0. A row longer than 65,535 bytes throws
    // KVATUException 20006; a row the message has no room left for throws
    // 10004 and appends neither field.
    void AddRow(unsigned short rowId, const char* bytes, unsigned int length);
    // LAST_MATRIX_COMPONENT 1, in the last message of an image.
    void SetLastComponent();

    unsigned int GetTradingSystem() const;
    const KVATPTSSessionId& GetTradingSessionId() const;
    unsigned int GetCmd() override;
    bool IsLastComponent() const;
    unsigned int GetMatrixType() const;
    unsigned short GetMatrixFieldId() const;
    unsigned short GetMatrixMinimum() const;
    unsigned short GetMatrixMaximum() const;
    unsigned short GetMatrixStep() const;
    unsigned short GetRowCount() const;
    // By index in arrival order: null bytes, size 0 and id 0 for an index not
    // below the row count, and for a row id that no row field followed.
    const char* GetRow(unsigned short index) const;
    unsigned int GetRowId(unsigned short index) const;
    unsigned int GetRowSize(unsigned short index) const;

    // Decodes the body once from its start, the fields in any order: a row
    // belongs to the latest row id before it (a row before any row id, or of
    // another type than Buffer, is ignored).
    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the command's name; 2 the same with " [<n> rows]" for commands 54
    // and 55; 3 "TS:<id> Id:<trading-session id>"; other levels the
    // registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 16, step 1, no body yet).
    KVATPGiveupMatrixMessage();

private:
    struct Row {
        const char* bytes;
        uint32_t size;
        uint32_t id;
    };

    void TakeField(KVATPField& f);
    const Row* RowAt(unsigned short index) const;

    // The step a decoding pass starts from: 1 for a received message, 0 for a
    // built one.
    uint16_t m_initialStep = 1;

    uint32_t m_tradingSystem = 0;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_cmd = 0;
    uint32_t m_lastComponent = 0;
    uint32_t m_matrixType = 0;
    uint16_t m_fieldId = 0;
    uint16_t m_minimum = 0;
    uint16_t m_maximum = 0;
    uint16_t m_step = 1;
    std::vector<Row> m_rows;
    // The trading-session id's words as read, set once the pass ends.
    uint32_t m_idWord = 0;
    uint32_t m_legacyWord = 0;
};
