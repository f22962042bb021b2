// Which servers the service clients trust: the system's CA bundle plus an
// optional CA file of the start options ("ca_file"), the chain and the host
// name both verified. The core's start judges the file once and keeps what
// it read (net_trust_keep): every later reading of that file, by the HTTP
// layer, the WebSocket or the SIP stack, takes those bytes, so a file
// spoiled or replaced while the core runs changes nothing.
#pragma once

#include "compat.h"
#include "svilo_ca_file.h"

struct ssl_ctx_st;

/* Judges ca_file for the whole run: 0 when it holds at least one readable
 * certificate (or is null or "", which keeps nothing), its bytes then kept
 * until net_trust_forget; else its error as for net_trust_check_file, and
 * nothing kept. Forgets what was kept before either way. */
int  net_trust_keep(const char *ca_file);
void net_trust_forget(void);

/* Adds the certificates of ca_file (PEM, any number) to the context's
 * store; nothing for null or "". The file's error (ENOENT, EBADMSG; EFBIG
 * for one larger than SVILO_CA_FILE_MAX, EINVAL for one that is no regular
 * file) when it cannot be read or holds no certificate. */
int net_trust_add_file(struct ssl_ctx_st *ctx, const char *ca_file);

/* 0 when ca_file holds at least one readable certificate (or is null or
 * ""); else its error (ENOENT, EBADMSG, EFBIG, EINVAL). */
int net_trust_check_file(const char *ca_file);

/* A new store with the system's CAs and those of ca_file, to be shared by
 * many connections (X509_STORE_free when done). */
struct x509_store_st;
int net_trust_store(struct x509_store_st **out, const char *ca_file);
