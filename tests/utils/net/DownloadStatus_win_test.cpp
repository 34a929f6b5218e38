#include "utils/net/DownloadStatus_win.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Report = std::pair<std::uint32_t, std::uint32_t>;

struct Notification {
  ULONG progress, max, status;
};

TEST(DownloadStatus, CompletesOnlyWithAFullEndOfData) {
  const struct {
    std::vector<Notification> notifications;
    bool completed;
  } cases[] = {
      {{}, false},
      {{{10, 10, BINDSTATUS_DOWNLOADINGDATA}}, false},
      {{{10, 10, BINDSTATUS_ENDDOWNLOADDATA}}, true},
      {{{7, 10, BINDSTATUS_ENDDOWNLOADDATA}}, false},
      // The last end-of-data notification counts.
      {{{7, 10, BINDSTATUS_ENDDOWNLOADDATA}, {10, 10, BINDSTATUS_ENDDOWNLOADDATA}}, true},
      {{{10, 10, BINDSTATUS_ENDDOWNLOADDATA}, {5, 10, BINDSTATUS_ENDDOWNLOADDATA}}, false},
      // A server without a length reports 0 as the maximum.
      {{{0, 0, BINDSTATUS_ENDDOWNLOADDATA}}, true},
  };
  for (const auto& c : cases) {
    DownloadStatus status{ProgressCallback()};
    for (const Notification& n : c.notifications) {
      EXPECT_EQ(status.OnProgress(n.progress, n.max, n.status, L""), S_OK);
    }
    EXPECT_EQ(status.completed(), c.completed) << c.notifications.size();
  }
}

TEST(DownloadStatus, PassesEveryDataNotificationOnUnthrottled) {
  std::vector<Report> reports;
  DownloadStatus status(
      [&](std::uint32_t done, std::uint32_t total) { reports.emplace_back(done, total); });
  status.OnProgress(0, 0, BINDSTATUS_CONNECTING, L"host");
  status.OnProgress(1, 100, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  status.OnProgress(2, 100, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  status.OnProgress(100, 100, BINDSTATUS_ENDDOWNLOADDATA, nullptr);
  EXPECT_EQ(reports, (std::vector<Report>{{1, 100}, {2, 100}}));
  EXPECT_TRUE(status.completed());
}

// COM's rules for every callee: an interface that is not served gives E_NOINTERFACE and a null
// out pointer (a caller may release whatever it finds there); the object's own are served.
TEST(DownloadStatus, QueryInterfaceServesOnlyItsOwnInterfaces) {
  DownloadStatus status{ProgressCallback()};
  IBindStatusCallback* const self = &status;
  for (const IID* iid : {&IID_IServiceProvider, &IID_IAuthenticate, &IID_IBindStatusCallbackEx,
                         &IID_IStream, &IID_IHttpNegotiate2}) {
    void* out = &status;
    EXPECT_EQ(status.QueryInterface(*iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  for (const IID* iid : {&IID_IUnknown, &IID_IBindStatusCallback}) {
    void* out = nullptr;
    EXPECT_EQ(status.QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(self));
  }
  void* negotiate = nullptr;
  EXPECT_EQ(status.QueryInterface(IID_IHttpNegotiate, &negotiate), S_OK);
  EXPECT_EQ(negotiate, static_cast<void*>(static_cast<IHttpNegotiate*>(&status)));
  EXPECT_EQ(status.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// The binding tells the answer's HTTP status through IHttpNegotiate: the last one counts (a
// redirect's comes first), and no request header is added.
TEST(DownloadStatus, RemembersTheAnswersHttpStatus) {
  DownloadStatus status{ProgressCallback()};
  EXPECT_EQ(status.httpStatus(), 0u);
  LPWSTR headers = reinterpret_cast<LPWSTR>(&status);
  EXPECT_EQ(status.BeginningTransaction(L"http://host/", L"", 0, &headers), S_OK);
  // The one header asked for ends the connection with the answer; the downloader frees it.
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(std::wstring(headers), L"Connection: close\r\n");
  ::CoTaskMemFree(headers);
  IHttpNegotiate* const negotiate = &status;
  for (const DWORD code : {302u, 407u}) {
    headers = reinterpret_cast<LPWSTR>(&status);
    EXPECT_EQ(negotiate->OnResponse(code, L"", nullptr, &headers), S_OK);
    EXPECT_EQ(headers, nullptr);
  }
  EXPECT_EQ(status.httpStatus(), 407u);
}

TEST(DownloadStatus, AnswersNothingElse) {
  DownloadStatus status{ProgressCallback()};
  EXPECT_EQ(status.AddRef(), 0u);
  EXPECT_EQ(status.Release(), 0u);
  EXPECT_EQ(status.OnLowResource(0), E_NOTIMPL);
  EXPECT_EQ(status.GetBindInfo(nullptr, nullptr), E_NOTIMPL);
}

// Counts what the download does to its binding.
class CountingBinding : public IBinding {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE Abort() override {
    ++aborts;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPriority(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override {
    return E_NOTIMPL;
  }
  ULONG references = 1;
  int aborts = 0;
};

// Past the limit of bytes, announced or reached, the download is aborted through its binding and
// answered E_ABORT; within it the reports go on. The binding's reference is given back.
TEST(DownloadStatus, TheLimitOfBytesAbortsTheBinding) {
  const struct {
    const char* name;
    ULONG progress;
    ULONG announced;
    bool aborted;
  } cases[] = {
      {"within", 900, 1000, false},
      {"announced past it", 10, 5000, true},
      {"reached past it", 1001, 0, true},
  };
  for (const auto& c : cases) {
    CountingBinding binding;
    {
      DownloadStatus status{ProgressCallback(), 1000};
      EXPECT_EQ(status.OnStartBinding(0, &binding), S_OK);
      EXPECT_EQ(binding.references, 2u);
      const HRESULT result =
          status.OnProgress(c.progress, c.announced, BINDSTATUS_DOWNLOADINGDATA, nullptr);
      EXPECT_EQ(result, c.aborted ? E_ABORT : S_OK) << c.name;
      EXPECT_EQ(binding.aborts, c.aborted ? 1 : 0) << c.name;
      EXPECT_EQ(status.tooLong(), c.aborted) << c.name;
    }
    EXPECT_EQ(binding.references, 1u) << c.name;
  }
}

} // namespace
