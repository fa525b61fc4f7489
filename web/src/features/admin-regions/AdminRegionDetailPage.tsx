import { titledPage } from '@/components/TitledPage';

export default titledPage('区域详情', 'id');
