/*
 * Performs one blocking HTTP request through a libcurl handle made for that call alone. Perform
 * sets the options and runs the transfer, during which curl calls WriteBody with each piece of the
 * body and Progress at intervals; both find the sink and the cancel flag through a Transfer on
 * Perform's stack. The exchange is shared by all threads and, when set, answers before curl is
 * touched.
 */
#include "Platform/Http/Http.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace Http
{
namespace
{
constexpr long kConnectTimeoutSeconds = 10;

std::atomic<Exchange> ourExchange{nullptr};

struct Transfer
{
    const BodySink* mySink;
    const std::atomic<bool>* myCancel;
};

std::size_t WriteBody(char* bytes, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    // Returning fewer bytes than were offered makes curl fail the transfer, so after a cancel the
    // sink gets nothing more.
    if (transfer->myCancel && *transfer->myCancel)
        return 0;
    (*transfer->mySink)(bytes, size * count);
    return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    // A value other than 0 aborts the transfer. Curl also calls this while no data arrives, so a
    // cancel works on a silent server too.
    return transfer->myCancel && *transfer->myCancel ? 1 : 0;
}

void InitialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
} // namespace

void SetExchange(Exchange exchange)
{
    ourExchange = exchange;
}

// Splits at the first colon: "localhost:8080" gives host "localhost" and port "8080". A second
// colon falls into the port and fails its digit check.
bool IsServerName(const std::string& text)
{
    std::size_t colon = text.find(':');
    std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    if (colon == std::string::npos)
        return true;
    std::string port = text.substr(colon + 1);
    // At most five digits keeps std::stoi below from overflowing: the largest value it can meet is
    // 99999.
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return std::stoi(port) > 0 && std::stoi(port) <= 65535;
}

bool Perform(const Request& request, const BodySink& sink, const std::atomic<bool>* cancel, long& status,
             std::string& error)
{
    if (Exchange exchange = ourExchange.load())
        return exchange(request, sink, status, error);
    InitialiseOnce();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
    {
        error = "curl_easy_init failed";
        return false;
    }
    CURL* curl = handle.get();
    char errorText[CURL_ERROR_SIZE] = "";
    Transfer transfer{&sink, cancel};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // The append returns the head of the list, so ownership is released to it and taken back each
    // time.
    for (const std::string& header : request.myHeaders)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, request.myUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Limits connecting only; no limit is set on the whole transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.myUserAgent.c_str());
    if (!request.myUser.empty())
    {
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.myUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.myPassword.c_str());
        // Curl asks first without credentials, then picks a method from those the server offers.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (request.myMethod == "POST")
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Curl keeps the pointer without copying, so the body must stay unchanged until the
        // transfer ends. The explicit size lets it hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.myBody.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.myBody.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress is not called unless this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK)
    {
        error = errorText[0] ? errorText : curl_easy_strerror(result);
        return false;
    }
    // Reached for a 404 as well as a 200; a failed transfer leaves status untouched.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return true;
}
} // namespace Http
