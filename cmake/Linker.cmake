# Links with lld where it is installed (the set-up script installs it): the
# test programs link the whole static core and the Qt bridge with their
# debug information, and lld links them in about a third of the time
# binutils' ld takes.
find_program(SVILO_LLD NAMES ld.lld)
if(SVILO_LLD)
  add_link_options(-fuse-ld=lld)
endif()
