#include "utils/net/DownloadStatus_win.h"

#include <cstring>
#include <utility>

#include "utils/SystemLibrary_win.h"

DownloadStatus::DownloadStatus(ProgressCallback progressCallback, std::uint64_t maxBytes)
    : maxBytes_(maxBytes), callback(std::move(progressCallback)) {}

DownloadStatus::~DownloadStatus() { OnStopBinding(S_OK, nullptr); }

HRESULT DownloadStatus::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBindStatusCallback)) {
    *out = static_cast<IBindStatusCallback*>(this);
    return S_OK;
  }
  if (IsEqualIID(iid, IID_IHttpNegotiate)) {
    *out = static_cast<IHttpNegotiate*>(this);
    return S_OK;
  }
  // COM asks every callee to null the out pointer of an interface it does not serve.
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG DownloadStatus::AddRef() { return 0; }
ULONG DownloadStatus::Release() { return 0; }
HRESULT DownloadStatus::OnStartBinding(DWORD, IBinding* binding) {
  OnStopBinding(S_OK, nullptr);
  if (binding != nullptr) {
    binding->AddRef();
    binding_ = binding;
  }
  return S_OK;
}
HRESULT DownloadStatus::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnLowResource(DWORD) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnStopBinding(HRESULT, LPCWSTR) {
  if (binding_ != nullptr) {
    std::exchange(binding_, nullptr)->Release();
  }
  return S_OK;
}
HRESULT DownloadStatus::GetBindInfo(DWORD*, BINDINFO*) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnObjectAvailable(REFIID, IUnknown*) { return E_NOTIMPL; }

HRESULT DownloadStatus::OnProgress(ULONG currentProgress, ULONG currentMax, ULONG status,
                                   LPCWSTR /*statusText*/) {
  const bool data = status == BINDSTATUS_BEGINDOWNLOADDATA ||
                    status == BINDSTATUS_DOWNLOADINGDATA || status == BINDSTATUS_ENDDOWNLOADDATA;
  if (data && maxBytes_ > 0 && (currentProgress > maxBytes_ || currentMax > maxBytes_)) {
    tooLong_ = true;
    if (binding_ != nullptr) {
      binding_->Abort();
    }
    return E_ABORT;
  }
  if (status == BINDSTATUS_ENDDOWNLOADDATA) {
    progress = currentProgress;
    statusCode = status;
    progressMax = currentMax;
  }
  if (callback && status == BINDSTATUS_DOWNLOADINGDATA) {
    callback(currentProgress, currentMax);
  }
  return S_OK;
}

HRESULT DownloadStatus::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders) {
  if (additionalHeaders == nullptr) {
    return S_OK;
  }
  // The connection ends with the answer: a download aborted at its limit of bytes must not have
  // the rest of the body read off the connection to keep it for another request (Wine's WinINet
  // does so), which may be without end. The downloader frees the text.
  static const auto allocate =
      systemFunctionAs<void*(WINAPI*)(SIZE_T)>(L"ole32.dll", "CoTaskMemAlloc");
  const wchar_t header[] = L"Connection: close\r\n";
  *additionalHeaders = allocate ? static_cast<LPWSTR>(allocate(sizeof header)) : nullptr;
  if (*additionalHeaders != nullptr) {
    std::memcpy(*additionalHeaders, header, sizeof header);
  }
  return S_OK;
}

HRESULT DownloadStatus::OnResponse(DWORD responseCode, LPCWSTR, LPCWSTR,
                                   LPWSTR* additionalHeaders) {
  if (additionalHeaders != nullptr) {
    *additionalHeaders = nullptr;
  }
  status = responseCode;
  return S_OK;
}

std::uint32_t DownloadStatus::httpStatus() const { return status; }

bool DownloadStatus::completed() const {
  return statusCode == BINDSTATUS_ENDDOWNLOADDATA && progress == progressMax;
}
