# LAPACK, BLAS and MINPACK as the units link them: into the unit itself, so
# that a unit's library needs nothing beyond the C library.
#
# - LAPACK and BLAS: Debian's position-independent archives liblapack_pic.a
#   and (the reference) libblas.a. Of them the units use dgesv_ and dgetrs_,
#   whose objects reference no Fortran runtime once the runtime supplies
#   LAPACK's error handler xerbla_ itself (solvers/lapack_error_handler.c).
# - MINPACK: Debian has no archive of cminpack, so the few files of its
#   hybrid method are built from cminpack's sources in third_party/cminpack.
# - libstdc++ and libgcc: linked statically.
# --exclude-libs hides every symbol the archives bring, so a unit still
# exports only its FMI interface.
#
# Defines LAPACK_ARCHIVES, CMINPACK_INCLUDE_DIR, the object library
# minpack_objects, UNIT_SELF_CONTAINED_LINK_OPTIONS, UNIT_GLIBC_BASELINE_SOURCE
# and UNIT_GLIBC_BASELINE_LINK_OPTIONS.

find_library(LAPACK_PIC_ARCHIVE NAMES liblapack_pic.a REQUIRED)
# The reference BLAS by its own path: libblas.a itself is an alternative
# that another BLAS package may take over.
find_library(BLAS_ARCHIVE NAMES libblas.a
  HINTS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/blas /usr/lib/blas REQUIRED)
set(LAPACK_ARCHIVES ${LAPACK_PIC_ARCHIVE} ${BLAS_ARCHIVE})

set(CMINPACK_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/cminpack)
set(CMINPACK_INCLUDE_DIR ${CMINPACK_SOURCE_DIR})
add_library(minpack_objects OBJECT
  ${CMINPACK_SOURCE_DIR}/hybrj.c ${CMINPACK_SOURCE_DIR}/dogleg.c ${CMINPACK_SOURCE_DIR}/enorm.c
  ${CMINPACK_SOURCE_DIR}/dpmpar.c ${CMINPACK_SOURCE_DIR}/qrfac.c ${CMINPACK_SOURCE_DIR}/qform.c
  ${CMINPACK_SOURCE_DIR}/r1mpyq.c ${CMINPACK_SOURCE_DIR}/r1updt.c)
target_include_directories(minpack_objects PRIVATE ${CMINPACK_SOURCE_DIR})

set(UNIT_SELF_CONTAINED_LINK_OPTIONS -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)

# glibc 2.17 as the oldest C library the units run on: every reference to a
# C library function that is newer there, from our objects or from the
# static libstdc++ and libgcc, goes to the unit's own stand-in in
# fmi/glibc_baseline.c (-Wl,--wrap), which binds the oldest version or does
# the work itself. Before glibc 2.34 the pthread functions lived in
# libpthread.so.0, so the unit names it as needed (an empty library since).
set(UNIT_GLIBC_BASELINE_SOURCE ${PROJECT_SOURCE_DIR}/fmi/glibc_baseline.c)
set(UNIT_GLIBC_BASELINE_LINK_OPTIONS -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state)
foreach(name pthread_once pthread_key_create __pthread_key_create pthread_key_delete pthread_getspecific
             pthread_setspecific stat fstat logf __libc_single_threaded _dl_find_object)
  list(APPEND UNIT_GLIBC_BASELINE_LINK_OPTIONS -Wl,--wrap=${name})
endforeach()

# The licences of what a unit links, carried in each FMU.
set(UNIT_LICENSE_FILES
  ${PROJECT_SOURCE_DIR}/third_party/licenses/LAPACK-and-BLAS.txt
  ${CMINPACK_SOURCE_DIR}/CopyrightMINPACK.txt
  ${PROJECT_SOURCE_DIR}/third_party/licenses/GCC-runtime-library-exception.txt
  ${PROJECT_SOURCE_DIR}/third_party/licenses/GPL-3.txt)
