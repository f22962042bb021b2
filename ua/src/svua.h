// The engine's global context: network, contacts, command registry,
// player, SIP MESSAGE support and the registries that the built-in modules
// fill with their codecs, sources, players, filters and media methods.
#pragma once

#include "compat.h"

struct config;
struct network;
struct contacts;
struct commands;
struct player;

int  svua_init(struct config *cfg);
void svua_close(void);
const char *svua_version(void);

struct network  *svua_network(void);
struct contacts *svua_contacts(void);
struct commands *svua_commands(void);
struct player   *svua_player(void);

struct list *svua_mnatl(void);
struct list *svua_mencl(void);
struct list *svua_aucodecl(void);
struct list *svua_ausrcl(void);
struct list *svua_auplayl(void);
struct list *svua_aufiltl(void);
struct list *svua_vidcodecl(void);
struct list *svua_vidsrcl(void);
struct list *svua_vidispl(void);
struct list *svua_vidfiltl(void);
