// How an array's data may be used, said alike by its object and its declaration.
#pragma once

enum class DataAccess { writable, read_only };
