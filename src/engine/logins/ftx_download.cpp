/*
 * Follows one requested file from its announced size to its place on disk. insert checks a server
 * message against the state so far, updates the counters and keeps the message for later.
 * writeFile then has the kept messages saved under path(), so insert must have accepted the file's
 * messages before it is called.
 */
#include "engine/logins/ftx_download.h"

#include "engine/logins/ftx_paths.h"

using FTM = KVATPFileTransferMessage;

KVATIDownload::KVATIDownload(const std::string& remoteName, const std::string& localName,
                             const std::string& localDirectory)
    : m_remoteName(remoteName), m_localName(localName), m_localDirectory(localDirectory), m_messages(remoteName.c_str())
{
}

KVATIDownload::~KVATIDownload() = default;

void KVATIDownload::fill(KVATI_FTX_REQUEST_DESC& request) const
{
    request.remoteFileName = m_remoteName.c_str();
    request.localFileName = m_localName.c_str();
    request.localDirectory = m_localDirectory.c_str();
}

void KVATIDownload::fill(KVATI_FTX_STATUS_DESC& status) const
{
    status.reserved = 0;
    status.fileSize = m_fileSize;
    status.received = m_received;
}

void KVATIDownload::release(KVATI_FTX_REQUEST_DESC& request)
{
    request.remoteFileName = nullptr;
    request.localFileName = nullptr;
    request.localDirectory = nullptr;
}

void KVATIDownload::release(KVATI_FTX_STATUS_DESC& status)
{
    status.reserved = 0;
    status.fileSize = 0;
    status.received = 0;
}

const char* KVATIDownload::insert(const KVATPFileTransferMessage& m)
{
    switch (m.GetEvent()) {
    case FTM::CREATE_FILE:
        if (m_created)
            return "Invalid message sequence - duplicate create requests";
        m_created = true;
        m_fileSize = m.GetFileSize();
        m_received = 0;
        break;
    case FTM::WRITE_FILE_DATA: {
        if (!m_created)
            return "Cannot write file data - File not created";
        const uint32_t size = m.GetFileDataSize();
        // The subtraction avoids the 32-bit wrap that m_received + size could suffer, and it
        // cannot itself go below zero because m_received stays within m_fileSize. With 100 bytes
        // announced and 80 received, 20 more pass and 21 are refused.
        if (size > m_fileSize - m_received)
            return "File data exceeds the announced file size";
        m_received += size;
        break;
    }
    default: break;
    }
    m_messages.insert(m);
    return nullptr;
}

void KVATIDownload::writeFile()
{
    if (!m_messages.save(path().c_str()))
        throw KVATPFileMessageList::FileError("Cannot complete file - file not yet created");
}

std::string KVATIDownload::path() const { return KVATIFTXJoinPath(m_localDirectory, m_localName); }
