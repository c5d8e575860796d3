// Entry point: the program is the app library plus this function.
#include "app/product.hpp"

int main(int argc, char** argv) { return tallimo::app::Main(argc, argv, tallimo::app::CompiledSettings()); }
