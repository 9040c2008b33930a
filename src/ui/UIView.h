#pragma once
// What the window manager's UI shows, for tests and terminal programs.

#include <hotstart/engine/HeadlessView.h>
#include <hotstart/ui/UIManager.h>

namespace hotstart {

// What the UI shows under the manager's two roots (see HeadlessView).
[[nodiscard]] inline ViewState UIView(const UIManager& ui) {
  return HeadlessView::Capture(ui.m_UiRoot.Get(), ui.m_WndRoot.Get());
}

}  // namespace hotstart
