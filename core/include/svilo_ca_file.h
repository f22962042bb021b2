/* The CA file of the start option "ca_file", as both halves read it. */
#ifndef SVILO_CA_FILE_H
#define SVILO_CA_FILE_H

/* The largest CA file read, in bytes: many times the system's bundle of
 * every authority. A larger one is refused before it is read. */
#define SVILO_CA_FILE_MAX (4L * 1024 * 1024)

#endif
