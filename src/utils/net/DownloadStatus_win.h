// The minimal IBindStatusCallback that a system download passes to URLDownloadToFileW: it
// forwards progress, remembers whether the end of the data arrived with every expected byte, and
// (as the binding's IHttpNegotiate) the HTTP status of the answer.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <cstdint>

#include "utils/net/DownloadTypes.h"

// Owned by the one download that creates it, not by reference counting: AddRef and Release count
// nothing and never delete. QueryInterface serves IUnknown, IBindStatusCallback and IHttpNegotiate
// (this object) and answers E_NOINTERFACE with a null pointer for every other interface. Every
// other operation but OnStartBinding, OnStopBinding, OnProgress and IHttpNegotiate's answers
// E_NOTIMPL.
class DownloadStatus : public IBindStatusCallback, public IHttpNegotiate {
public:
  // `maxBytes`: the most bytes the download may bring (0: any number).
  explicit DownloadStatus(ProgressCallback callback, std::uint64_t maxBytes = 0);
  virtual ~DownloadStatus();
  DownloadStatus(const DownloadStatus&) = delete;
  DownloadStatus& operator=(const DownloadStatus&) = delete;

  // S_OK with `out` set to this object for IUnknown, IBindStatusCallback and IHttpNegotiate;
  // E_NOINTERFACE with `out` null for any other interface; E_POINTER when `out` is null.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Keeps the `binding` (a reference of its own) until OnStopBinding, to abort it at the limit of
  // bytes. S_OK.
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override;
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override;
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override;
  // Records an end-of-data notification (status 6) and passes every data notification (status 5)
  // to the callback as (progress, maximum). Once a notification's progress or announced maximum
  // passes the limit of bytes (then tooLong()), aborts the binding and returns E_ABORT, which ends
  // the download (Wine's downloader heeds only the abort); otherwise returns S_OK.
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                                       LPCWSTR statusText) override;
  // Lets go of the binding. S_OK.
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override;
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override;
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override;
  // Adds no request header: `additionalHeaders` is set to null. S_OK.
  HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                 LPWSTR* additionalHeaders) override;
  // Records `responseCode`, the HTTP status of the answer; sets `additionalHeaders` to null. S_OK.
  HRESULT STDMETHODCALLTYPE OnResponse(DWORD responseCode, LPCWSTR, LPCWSTR,
                                       LPWSTR* additionalHeaders) override;

  // True when the last end-of-data notification reported as much progress as its maximum.
  bool completed() const;
  // The HTTP status of the last answer; 0 before one (or for a download without HTTP).
  std::uint32_t httpStatus() const;
  // Whether the download was ended for passing the limit of bytes.
  bool tooLong() const { return tooLong_; }

private:
  std::uint32_t progress = 0;    // of the last end-of-data notification
  std::uint32_t statusCode = 0;  // of that notification: 6 once one arrived
  std::uint32_t progressMax = 0; // of that notification
  std::uint32_t status = 0;      // HTTP status of the last answer
  std::uint64_t maxBytes_ = 0;   // 0: no limit
  IBinding* binding_ = nullptr;  // between OnStartBinding and OnStopBinding, with a reference
  bool tooLong_ = false;
  ProgressCallback callback;
};
