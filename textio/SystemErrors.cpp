/*
 * Turns an errno value into a short Italian phrase through one switch, with a numbered fallback
 * for values it does not list.
 */
#include "textio/SystemErrors.h"

#include <cerrno>

namespace pavio::textio {

// The value comes from the caller, and errno itself is not read here. Save errno right after the
// failing call, since later library calls may overwrite it.
std::string ErrorText(int errnum) {
    // Each case needs its own value or the switch will not compile. On Linux EWOULDBLOCK equals
    // EAGAIN and EOPNOTSUPP equals ENOTSUP, so a second case for either alias would be a duplicate
    // there, and the one label already serves both names.
    switch (errnum) {
        case EPERM: return "operazione non permessa";
        case ENOENT: return "file o cartella inesistente";
        case EIO: return "errore di lettura o scrittura sul dispositivo";
        case ENXIO: return "dispositivo o indirizzo inesistente";
        case EBADF: return "descrittore di file non valido";
        case EAGAIN: return "risorsa temporaneamente non disponibile";
        case ENOMEM: return "memoria insufficiente";
        case EACCES: return "permesso negato";
        case EBUSY: return "dispositivo o risorsa occupati";
        case EEXIST: return "il file esiste già";
        case EXDEV: return "collegamento tra dispositivi diversi";
        case ENODEV: return "dispositivo inesistente";
        case ENOTDIR: return "un elemento del percorso non è una cartella";
        case EISDIR: return "è una cartella";
        case EINVAL: return "argomento non valido";
        case ENFILE: return "troppi file aperti nel sistema";
        case EMFILE: return "troppi file aperti";
        case ETXTBSY: return "file in uso";
        case EFBIG: return "file troppo grande (limite della dimensione dei file superato)";
        case ENOSPC: return "spazio esaurito sul dispositivo";
        case ESPIPE: return "il file non permette di spostarsi al suo interno";
        case EROFS: return "file system in sola lettura";
        case EMLINK: return "troppi collegamenti";
        case EPIPE: return "nessun programma legge più i dati scritti";
        case ENAMETOOLONG: return "nome del file troppo lungo";
        case ELOOP: return "troppi collegamenti simbolici in sequenza";
        case ENOTEMPTY: return "cartella non vuota";
        case EDQUOT: return "quota del disco superata";
        case ESTALE: return "file di rete non più valido";
        case EOVERFLOW: return "file troppo grande";
        case EINTR: return "operazione interrotta da un segnale";
        case ETIMEDOUT: return "tempo scaduto";
        case ENOTSUP: return "operazione non supportata";
        case ENOSYS: return "funzione non disponibile nel sistema";
        case ENOTCONN: return "connessione assente";
        case ECONNREFUSED: return "connessione rifiutata";
        // Keeps the number so that an unlisted value can still be told apart: 0 gives "errore di
        // sistema numero 0".
        default: return "errore di sistema numero " + std::to_string(errnum);
    }
}

}  // namespace pavio::textio
