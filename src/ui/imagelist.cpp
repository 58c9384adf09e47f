#include "imagelist.h"

ImageList::ImageList(QObject *parent)
    : QObject(parent) {}
