#pragma once

#include "framework/IHostConnection.h"
#include "framework/IPlugBase.h"
#include "framework/WebViewEditorDelegate.h"

#include <functional>
#include <utility>

namespace iplug {

// Presents a plug-in base to its editor delegate: parameter descriptions and
// values from the base's parameters, the document's changes through the
// base's set-value path, gestures and editor sizes to the host.
class EditorPlugBridge final : public IEditorPlug {
public:
  // Asks the host's window for an editor of this many device pixels.
  using ResizeHandler = std::function<bool(int width, int height)>;

  explicit EditorPlugBridge(IPlugBase& base) : plugBase(base) {}

  // Both may be left unset (no host yet): gestures and sizes then go nowhere.
  void SetHostConnection(IHostConnection* connection) { host = connection; }
  void SetResizeHandler(ResizeHandler handler) { resize = std::move(handler); }

  int NParams() const override { return plugBase.NParams(); }
  bool GetParamInfo(int paramIdx, EditorParamInfo& info) const override;
  double ToNormalisedValue(int paramIdx) const override { return plugBase.ToNormalisedValue(paramIdx); }
  double ToNormalised(int paramIdx, double value) const override;
  void SetParamFromUi(int paramIdx, double normalised) override { plugBase.SetParamFromPlugin(paramIdx, normalised); }
  void BeginParamGestureFromUi(int paramIdx) override;
  void EndParamGestureFromUi(int paramIdx) override;
  bool HandleUiMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override {
    return plugBase.HandleUiMessage(msgTag, ctrlTag, dataSize, data);
  }
  void HandleEditorOpened() override { plugBase.HandleEditorOpened(); }
  void HandleEditorClosed() override { plugBase.HandleEditorClosed(); }
  bool RequestEditorSize(int width, int height) override { return resize && resize(width, height); }

private:
  IPlugBase& plugBase;
  IHostConnection* host = nullptr;
  ResizeHandler resize;
};

} // namespace iplug
