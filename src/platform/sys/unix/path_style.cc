#include "platform/address/local_path.h"

namespace System::Net {

PathStyle NativePathStyle() { return PathStyle::kPosix; }

}  // namespace System::Net
