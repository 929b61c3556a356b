// paridad: asks for a whole number and says whether it is even or odd.
#include <iostream>

int main()
{
    // No stdio is used, so the streams need not keep in step with it; this
    // keeps reading from going through the C library one character at a time.
    // std::cin stays tied to std::cout, so the question is flushed before the read.
    std::ios_base::sync_with_stdio(false);

    // Stays 0 when the input ends before anything but white space arrives.
    // Otherwise the read stores the number, 0 when there is none, or the
    // nearest limit of int when it is out of range; the outcome is not examined.
    int numero = 0;

    std::cout << "\nMe puede dar un valor entero: ";
    std::cin >> numero;
    std::cout << '\n' << numero << ((numero & 1) != 0 ? " es ImPar\n\n" : " es Par\n\n");

    // An answer that could not be written must not pass for success.
    if (!std::cout.flush()) {
        std::cerr << "paridad: no se pudo escribir la respuesta\n";
        return 1;
    }
    return 0;
}
