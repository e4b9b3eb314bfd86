// The desktop stand-in for the Java side, as the page plays it: the same identity, purchases and forms
// over the service, with the network check asked of the browser (a page cannot open a TCP socket).
#pragma once

#include "platform/desktop/DesktopJavaSide.h"

class WebJavaSide : public DesktopJavaSide {
public:
    using DesktopJavaSide::DesktopJavaSide;
    bool networkIsOk() override;
};
