// Marks a text the user sees for translation without depending on Qt: the
// marker leaves the text as it is (the Chinese original), and lupdate finds
// it in the source. The window translates marked texts where they reach the
// screen. Spelt exactly as Qt's own macro, so that either may come first.
#pragma once

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
