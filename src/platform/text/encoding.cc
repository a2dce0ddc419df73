/*
 * Defines the one encoding object, which its class only declares.
 */
#include "platform/text/encoding.h"

namespace System::Text {

const Encoding Encoding::UTF8;

}  // namespace System::Text
