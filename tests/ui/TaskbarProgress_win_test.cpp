#include "ui/TaskbarProgress_win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

namespace {

// A task bar list that writes down what it is told.
class RecordingTaskbar : public ITaskbarList3 {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG done, ULONGLONG total) override {
    values.push_back(static_cast<int>(done * 100 / total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG flag) override {
    flags.push_back(flag);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }

  ULONG references = 1;
  std::vector<int> values;
  std::vector<TBPFLAG> flags;
};

// The button follows the bar: its position, clamped, in the bar's state (paused while the download
// waits, error after a failure), and no progress once the window closes; the list's reference is
// given back.
TEST(TaskbarProgress, TheButtonFollowsTheBar) {
  RecordingTaskbar list;
  {
    TaskbarProgress taskbar(nullptr, &list);
    EXPECT_EQ(list.references, 2u);
    taskbar.setPercent(40);
    taskbar.setBarState(PBST_PAUSED);
    taskbar.setPercent(150);
    taskbar.setBarState(PBST_ERROR);
    taskbar.setBarState(PBST_NORMAL);
    taskbar.clear();
  }
  EXPECT_EQ(list.references, 1u);
  EXPECT_EQ(list.values, (std::vector<int>{40, 40, 100, 100, 100}));
  EXPECT_EQ(list.flags, (std::vector<TBPFLAG>{TBPF_NORMAL, TBPF_PAUSED, TBPF_PAUSED, TBPF_ERROR,
                                              TBPF_NORMAL, TBPF_NOPROGRESS}));
}

} // namespace
