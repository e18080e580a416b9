/* Symbol visibility of the units: everything is built hidden
 * (-fvisibility=hidden); the FMI functions and the few runtime symbols a host
 * or embedding program may reach are marked with VNK_EXPORT. */
#ifndef UTIL_VNK_EXPORT_H
#define UTIL_VNK_EXPORT_H

#define VNK_EXPORT __attribute__((visibility("default")))

#endif
