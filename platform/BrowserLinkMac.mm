// macOS form of handing a link to the default browser: the shared
// workspace's openURL:. Built only by an Apple toolchain.
#if defined(__APPLE__)

#include "platform/BrowserLink.h"

#import <AppKit/AppKit.h>

#include <string>

namespace zc::platform {

bool OpenLinkInBrowser(std::string_view url, std::uintptr_t /*parentWindow*/) {
  if (!IsWebLink(url)) return false;
  @autoreleasepool {
    NSString* text = [[NSString alloc] initWithBytes:url.data() length:url.size() encoding:NSUTF8StringEncoding];
    NSURL* link = text != nil ? [NSURL URLWithString:text] : nil;
    return link != nil && [[NSWorkspace sharedWorkspace] openURL:link];
  }
}

} // namespace zc::platform

#endif
