// Keeps a library that is still filling non-empty; removed when its folder has sources.
