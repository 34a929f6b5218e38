#include "utils/net/DownloadStatus_win.h"

#include <utility>

DownloadStatus::DownloadStatus(ProgressCallback progressCallback)
    : callback(std::move(progressCallback)) {}

DownloadStatus::~DownloadStatus() = default;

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
HRESULT DownloadStatus::OnStartBinding(DWORD, IBinding*) { return E_NOTIMPL; }
HRESULT DownloadStatus::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnLowResource(DWORD) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnStopBinding(HRESULT, LPCWSTR) { return E_NOTIMPL; }
HRESULT DownloadStatus::GetBindInfo(DWORD*, BINDINFO*) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT DownloadStatus::OnObjectAvailable(REFIID, IUnknown*) { return E_NOTIMPL; }

HRESULT DownloadStatus::OnProgress(ULONG currentProgress, ULONG currentMax, ULONG status,
                                   LPCWSTR /*statusText*/) {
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
  if (additionalHeaders != nullptr) {
    *additionalHeaders = nullptr;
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
