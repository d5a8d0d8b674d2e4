// macOS form of the Application Support location. Built only by an Apple
// toolchain (this file is left out of other builds).
#if defined(__APPLE__)

#include "platform/UserDataFolder.h"

#import <Foundation/Foundation.h>

namespace zc::platform {

std::string ApplicationSupportFolder() {
  @autoreleasepool {
    NSArray<NSString*>* folders =
        NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, YES);
    NSString* first = folders.firstObject;
    return first != nil ? std::string([first UTF8String]) : std::string();
  }
}

} // namespace zc::platform

#endif
