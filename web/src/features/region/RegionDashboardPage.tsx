import { titledPage } from '@/components/TitledPage';

export default titledPage('区域看板');
