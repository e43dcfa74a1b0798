/*
 * Moves one index that lies between packages, so Next followed by Previous returns the same
 * package twice.
 */
#include "PackageCursor.h"

Package* PackageCursor::Next()
{
    if (index_ < 0 || index_ >= list_.Count()) {
        return nullptr;
    }
    Package* package = list_.At(index_);
    ++index_;
    return package;
}

Package* PackageCursor::Previous()
{
    if (index_ > list_.Count() || index_ <= 0) {
        return nullptr;
    }
    --index_;
    return list_.At(index_);
}
