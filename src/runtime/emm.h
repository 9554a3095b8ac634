// EMM: a thin interface to the expanded-memory manager (interrupt 67h).
#pragma once

#include <cstdint>

namespace emm {

void init();

bool emm_present();
uint8_t emm_status();
uint16_t get_page_frame_seg();
void get_page_cnts(uint16_t& unallocated, uint16_t& total);
uint16_t free_page_cnt();
uint16_t alloc_emm_mem(uint16_t pages);
bool map_emm_page(uint16_t logical_page, uint16_t handle, uint8_t physical_page);
void dealloc_emm_mem(uint16_t& handle);

}  // namespace emm
