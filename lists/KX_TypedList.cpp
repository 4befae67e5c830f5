#include "lists/KX_TypedList.h"

// The string member of the family is compiled once here for every user.
template class KX_TypedList<std::string>;
