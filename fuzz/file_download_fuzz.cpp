// Reads its input as a file download (engine_seeds.h gives the layout): the
// application asks a login's file-transfer processor for kDownloadRemoteName,
// into a directory of the harness under the process's temporary directory
// (in memory where there is /dev/shm: the library syncs a completed file),
// naming the local file or leaving it to the remote name (the first byte's
// switches); then the processor receives the file-transfer messages of the
// chunks, as the dispatch hands them on, and the application may cancel the
// download and ask for the file again. The processor's request thread is
// never started and uploads are off, so the server's own requests are
// refused and touch no file. A download reported complete must have written
// exactly the data of the chunks the processor accepted; the directory is
// emptied after each input. Any crash, leak or sanitizer report is a finding.

#include "engine_seeds.h"
#include "fuzz_support.h"

#include "engine/common/preferences.h"
#include "engine/logins/ftx_processor.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/file_transfer_message.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

namespace {

typedef KVATPFileTransferMessage F;

// The login as the processor sees it: what it sends is read and dropped;
// the callbacks are counted and their descriptors read.
class KVFuzzLogin : public KVATIFTXSession {
public:
    void SendMessageToSM(KVATPMessage* message) override
    {
        const std::unique_ptr<KVATPMessage> owned(message);
        (void)owned->GetBuffer();
    }
    void InvokeCallback(unsigned int command, const KVATI_CMD_STATUS_DESC* status, void* data) override
    {
        last = command;
        if (status != nullptr)
            Touch(status->text);
        if (data == nullptr)
            return;
        if (command == KVATIFTXProcessor::CB_REQUEST_FILE_STATUS ||
            command == KVATIFTXProcessor::CB_REQUEST_FILE_ACKNOWLEDGED) {
            const auto* d = static_cast<const KVATI_FTX_STATUS_DESC*>(data);
            Touch(reinterpret_cast<const char*>(d), sizeof *d);
        } else {
            const auto* d = static_cast<const KVATI_FTX_REQUEST_DESC*>(data);
            for (const char* text : {d->remoteFileName, d->localFileName, d->localDirectory})
                Touch(text);
        }
    }
    unsigned int last = 0;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Request(KVATIFTXProcessor& processor, unsigned int command, const KVATI_FTX_REQUEST_DESC& request)
{
    try {
        processor.OnUserRequest(command, &request);
    } catch (const KVATUException&) {
        // Refused as the request call would refuse it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    KVATPProtocol::Instance();
    KVATIPreferences::instance().enableFileUpload(false);
    if (size < 1)
        return 0;
    const uint8_t switches = data[0];
    ++data;
    --size;

    static const std::string directory = FuzzMemoryDirectory() + "/download";
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    const bool defaulted = (switches & DOWNLOAD_DEFAULT_LOCAL_NAME) != 0;
    const KVATI_FTX_REQUEST_DESC request{kDownloadRemoteName, defaulted ? nullptr : "local.csv", directory.c_str()};
    const std::string path = directory + "/" + (defaulted ? kDownloadRemoteName : "local.csv");

    KVFuzzLogin login;
    {
        KVATIFTXProcessor processor(login);
        Request(processor, KVATIFTXProcessor::REQUEST_FILE, request);
        // The data of the chunks accepted, in order, as the file must hold it.
        std::string accepted;
        KVFuzzChunk chunk;
        for (unsigned int n = 0; n < 256 && NextChunk(data, size, chunk); ++n) {
            std::unique_ptr<KVATPMessage> received =
                ReceivedMessage(F::MESSAGE_TYPE, chunk.flags, chunk.body, chunk.size);
            if (!received)
                continue;
            KVATPMessage::BuildInbound(received.get());
            const F* m = dynamic_cast<const F*>(received.get());
            if (m == nullptr)
                continue;
            const bool ours = m->GetFileName() != nullptr && kDownloadRemoteName == std::string(m->GetFileName()) &&
                              processor.IsDownloading(kDownloadRemoteName);
            login.last = 0;
            processor.OnMessage(m);
            if (!ours)
                continue;
            if (m->GetEvent() == F::CREATE_FILE && login.last == KVATIFTXProcessor::CB_REQUEST_FILE_STATUS)
                accepted.clear();
            if (m->GetEvent() == F::WRITE_FILE_DATA && login.last == KVATIFTXProcessor::CB_REQUEST_FILE_STATUS &&
                m->GetFileData() != nullptr)
                accepted.append(m->GetFileData(), m->GetFileDataSize());
            if (login.last == KVATIFTXProcessor::CB_REQUEST_FILE_COMPLETE && ReadFile(path) != accepted)
                __builtin_trap();  // the file is not what was accepted
        }
        if (switches & DOWNLOAD_CANCEL)
            Request(processor, KVATIFTXProcessor::CANCEL_REQUEST_FILE, request);
        if (switches & DOWNLOAD_REQUEST_AGAIN)
            Request(processor, KVATIFTXProcessor::REQUEST_FILE, request);
        processor.Stop();
    }
    std::filesystem::remove_all(directory, ignored);
    return 0;
}
