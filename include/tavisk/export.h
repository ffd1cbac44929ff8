/* Quarvel Tavisk: the export macro of the public interface.
 *
 * The library is built with every symbol hidden; only what carries TAVISK_API
 * is exported. A program that links a static copy defines TAVISK_STATIC. */
#ifndef TAVISK_EXPORT_H
#define TAVISK_EXPORT_H

#if defined(TAVISK_STATIC)
#define TAVISK_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(TAVISK_BUILDING_LIBRARY)
#define TAVISK_API __declspec(dllexport)
#else
#define TAVISK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TAVISK_API __attribute__((visibility("default")))
#else
#define TAVISK_API
#endif

#endif /* TAVISK_EXPORT_H */
