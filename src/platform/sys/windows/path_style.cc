#include "platform/address/local_path.h"

namespace System::Net {

PathStyle NativePathStyle() { return PathStyle::kWindows; }

}  // namespace System::Net
